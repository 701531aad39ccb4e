import QtQuick
import QtQuick.Controls.Basic

// The conversation, newest at the bottom: a reversed list whose index 0 is the newest entry, built
// lazily as it scrolls. The model changes row by row, so the reversed list itself follows new
// messages at the bottom and keeps what the cashier reads in place while they read older history.
// With the keyboard in it, Up and Down move message by message, Enter opens the message's file and
// Menu or Shift+F10 its actions; Esc or Tab leave it.
ListView {
    id: feed

    // How far the view is from the oldest entry, for paging older history in, and from the
    // newest, for a window opened further back.
    readonly property real distanceToOldestEnd: contentY - originY
    readonly property real distanceToNewestEnd: originY + contentHeight - height - contentY

    signal scrolledNearOldest(real distance)
    signal retryRequested()
    signal discardRequested(string messageId)

    signal leaveRequested()
    // A support message came in at the newest end (not one of older history paged in).
    signal newestArrived(string spokenText)

    // The entry last seen at the newest end; the first one shown is the history, not news.
    property string newestKey: ""
    function noteNewest(entry) {
        if (entry.entryKey === newestKey)
            return
        const first = newestKey === ""
        newestKey = entry.entryKey
        if (!first && entry.kind === "bubble" && !entry.mine)
            newestArrived(entry.spokenText)
    }

    objectName: "messageFeed"
    Accessible.role: Accessible.List
    Accessible.name: "Переписка"
    activeFocusOnTab: true
    keyNavigationEnabled: false
    currentIndex: -1
    highlightMoveDuration: 0
    verticalLayoutDirection: ListView.BottomToTop
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    cacheBuffer: 400
    reuseItems: false

    ScrollBar.vertical: ScrollBar {
        id: scrollBar
        objectName: "feedScrollBar"
        onPressedChanged: if (!pressed) feed.pinned = feed.atYEnd
    }

    // The list starts on the newest message when the keyboard enters it.
    onActiveFocusChanged: {
        if (activeFocus && (currentIndex < 0 || currentIndex >= count))
            step(-1, 1)
    }
    function step(from, direction) {
        if (!model)
            return
        const next = model.stepMessage(from, direction)
        if (next < 0)
            return
        currentIndex = next
        positionViewAtIndex(next, ListView.Contain)
        pinned = next === 0 && atYEnd
    }
    // Older messages sit above: Up walks towards them, Down back to the newest.
    Keys.onUpPressed: step(currentIndex, 1)
    Keys.onDownPressed: step(currentIndex, -1)
    readonly property FeedDelegate currentEntry: currentItem as FeedDelegate
    Keys.onReturnPressed: if (currentEntry) currentEntry.openFile()
    Keys.onEnterPressed: if (currentEntry) currentEntry.openFile()
    Keys.onEscapePressed: event => {
        event.accepted = true
        feed.leaveRequested()
    }
    Keys.onPressed: event => {
        const menu = event.key === Qt.Key_Menu
            || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
        if (menu && currentEntry) {
            event.accepted = true
            currentEntry.openActions()
        }
    }

    delegate: FeedDelegate {
        readonly property var list: ListView.view
        onShownAsNewest: list.noteNewest(this)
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
    // Followed, the feed holds what it opened with however long the chat stays open.
    Binding {
        target: feed.model
        property: "following"
        value: feed.pinned
        when: !!feed.model
    }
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

    onContentYChanged: {
        if (contentHeight <= height)
            return
        feed.scrolledNearOldest(feed.distanceToOldestEnd)
        // Only the cashier's own scrolling: the view passes the end itself while it is being put
        // at a message.
        if (model && !model.atNewest && distanceToNewestEnd < 200
                && (moving || scrollBar.pressed))
            model.showNewer()
    }

    // Opened at a message (a search result): the view stops following the newest and puts that
    // message in the middle once the window around it is shown.
    Connections {
        target: feed.model
        ignoreUnknownSignals: true
        function onReturnedToNewest() {
            feed.pinned = true
            pinTimer.restart()
        }
        function onPositioned(messageId) {
            feed.pinned = false
            pinTimer.stop()
            feed.positionViewAtIndex(feed.model.rowOf(messageId), ListView.Center)
            // Again after the rows around it have taken their final heights.
            centerTimer.messageId = messageId
            centerTimer.restart()
        }
    }
    Timer {
        id: centerTimer
        property string messageId: ""
        interval: 0
        onTriggered: {
            const row = feed.model ? feed.model.rowOf(messageId) : -1
            if (row >= 0)
                feed.positionViewAtIndex(row, ListView.Center)
        }
    }

    // Back to the newest from a window opened further back.
    AbstractButton {
        id: toNewest
        objectName: "toNewestButton"
        parent: feed
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        visible: feed.model ? !feed.model.atNewest : false
        hoverEnabled: true
        leftPadding: 14
        rightPadding: 14
        implicitHeight: 34
        background: Rectangle {
            radius: height / 2
            color: toNewest.hovered ? Theme.surface : Theme.background
            border.color: Theme.divider
        }
        contentItem: Row {
            spacing: 6
            GlyphIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrowDown"
                size: 16
                color: Theme.accent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "к новым сообщениям"
                font.pixelSize: Theme.smallBodySize
                color: Theme.accent
            }
        }
        onClicked: feed.model.showNewest()
    }
}
