import QtQuick
import QtQuick.Controls.Basic
import Kestrava.Help

// The conversation, newest at the bottom: a reversed list whose index 0 is the newest entry, built
// lazily as it scrolls. The model changes row by row, so the reversed list itself follows new
// messages at the bottom and keeps what the cashier reads in place while they read older history.
ListView {
    id: feed

    property ChatController controller: null
    // How far the view is from the oldest entry, for paging older history in.
    readonly property real distanceToOldestEnd: contentY - originY

    signal scrolledNearOldest(real distance)

    objectName: "messageFeed"
    verticalLayoutDirection: ListView.BottomToTop
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    cacheBuffer: 400
    reuseItems: false
    bottomMargin: 8
    topMargin: 8

    ScrollBar.vertical: ScrollBar { objectName: "feedScrollBar" }

    delegate: FeedDelegate { controller: feed.controller }

    onContentYChanged: if (contentHeight > height) feed.scrolledNearOldest(feed.distanceToOldestEnd)
}
