import QtQuick
import QtQuick.Controls.Basic

// The conversation, newest at the bottom: a reversed list whose index 0 is the newest entry, built
// lazily as it scrolls. The model changes row by row, so the reversed list itself follows new
// messages at the bottom and keeps what the cashier reads in place while they read older history.
ListView {
    id: feed

    // How far the view is from the oldest entry, for paging older history in.
    readonly property real distanceToOldestEnd: contentY - originY

    signal scrolledNearOldest(real distance)
    signal retryRequested()
    signal discardRequested(string messageId)

    objectName: "messageFeed"
    verticalLayoutDirection: ListView.BottomToTop
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    cacheBuffer: 400
    reuseItems: false

    ScrollBar.vertical: ScrollBar {
        objectName: "feedScrollBar"
        onPressedChanged: if (!pressed) feed.pinned = feed.atYEnd
    }

    delegate: FeedDelegate {
        readonly property var list: ListView.view
        onRetry: list.retryRequested()
        onDiscard: messageId => list.discardRequested(messageId)
        onLinkOpened: link => {
            if (list.model && list.model.isWebLink(link))
                Qt.openUrlExternally(link)
        }
    }

    // Whether the view stays on the newest entry as entries come and their heights settle; the
    // cashier's own scrolling decides it.
    property bool pinned: true
    onMovementEnded: pinned = atYEnd
    onContentHeightChanged: if (pinned) pinTimer.restart()
    // The view itself shrinks when a bar appears below it (quick messages, chips, the notice).
    onHeightChanged: if (pinned) pinTimer.restart()

    // Placed after the layout pass that changed the height, so the last row's final size counts.
    Timer {
        id: pinTimer
        interval: 0
        onTriggered: feed.positionViewAtBeginning()
    }

    onContentYChanged: if (contentHeight > height) feed.scrolledNearOldest(feed.distanceToOldestEnd)
}
