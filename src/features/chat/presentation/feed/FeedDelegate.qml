import QtQuick

// One feed entry; builds only the view its kind needs.
Item {
    id: entry

    required property int index
    required property string kind
    required property string entryKey
    required property string dayText
    required property string messageId
    required property string body
    required property string bodyHtml
    required property string authorName
    required property bool mine
    required property string timeText
    required property bool deleted
    required property string status
    required property var attachments

    // For the list: the cashier asks to send the undelivered messages again, to drop one, or
    // follows a link in a message.
    signal retry()
    signal discard(string messageId)
    signal linkOpened(string link)

    width: ListView.view ? ListView.view.width : 0
    height: kind === "day" ? dayLabel.implicitHeight
          : kind === "system" ? systemLine.implicitHeight
          : bubble.implicitHeight

    // The message a search result opened the feed at, for a moment.
    Rectangle {
        objectName: "highlight"
        anchors.fill: parent
        color: Theme.mineFill
        opacity: entry.kind === "bubble" && entry.ListView.view && entry.ListView.view.model
                 && entry.ListView.view.model.highlightedId === entry.messageId ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 400 } }
    }

    // Only the view of the entry's kind is shown; the list builds delegates for visible rows only.
    DayLabel {
        id: dayLabel
        visible: entry.kind === "day"
        width: parent.width
        text: visible ? entry.dayText : ""
    }
    SystemLine {
        id: systemLine
        visible: entry.kind === "system"
        width: parent.width
        text: visible ? entry.body : ""
    }
    MessageBubble {
        id: bubble
        visible: entry.kind === "bubble"
        width: parent.width
        messageId: entry.messageId
        body: visible ? entry.body : ""
        bodyHtml: visible ? entry.bodyHtml : ""
        authorName: entry.authorName
        mine: entry.mine
        timeText: entry.timeText
        deleted: entry.deleted
        status: entry.status
        attachments: visible ? entry.attachments : []
        onRetryRequested: entry.retry()
        onDiscardRequested: entry.discard(entry.messageId)
        onLinkActivated: link => entry.linkOpened(link)
    }
}
