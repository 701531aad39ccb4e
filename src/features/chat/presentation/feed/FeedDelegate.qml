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
    required property string spokenText
    // The current entry holds the feed's focus, so a screen reader reads it as the keyboard moves.
    focus: ListView.isCurrentItem
    readonly property bool keyboardCurrent: activeFocus

    // For the list: the cashier asks to send the undelivered messages again, to drop one, or
    // follows a link in a message.
    signal retry()
    signal discard(string messageId)
    signal linkOpened(string link)
    // Made for the newest place of the list (a new message, or the newest one scrolled back to).
    signal shownAsNewest()
    Component.onCompleted: if (index === 0) shownAsNewest()

    // Read as one item: who wrote it, what, when and, for the cashier's own, how far it got.
    Accessible.role: kind === "bubble" ? Accessible.ListItem : Accessible.StaticText
    Accessible.name: spokenText
    Accessible.focusable: kind === "bubble"

    function openFile() {
        bubble.openFile()
    }
    function openActions() {
        bubble.openActions()
    }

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
        Accessible.ignored: true
        visible: entry.kind === "day"
        width: parent.width
        text: visible ? entry.dayText : ""
    }
    SystemLine {
        id: systemLine
        Accessible.ignored: true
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
        keyboardCurrent: entry.keyboardCurrent
        onRetryRequested: entry.retry()
        onDiscardRequested: entry.discard(entry.messageId)
        onLinkActivated: link => entry.linkOpened(link)
        onActionsClosed: entry.forceActiveFocus(Qt.TabFocusReason)
    }
}
