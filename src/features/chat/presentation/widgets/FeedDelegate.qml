import QtQuick
import Kestrava.Help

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

    property ChatController controller: null
    readonly property var feedModel: ListView.view ? ListView.view.model : null

    width: ListView.view ? ListView.view.width : 0
    implicitHeight: loader.item ? loader.item.implicitHeight : 0
    height: implicitHeight

    Loader {
        id: loader
        width: parent.width
        sourceComponent: entry.kind === "day" ? dayComponent
                       : entry.kind === "system" ? systemComponent
                       : bubbleComponent
    }

    Component {
        id: dayComponent
        DayLabel { text: entry.dayText }
    }
    Component {
        id: systemComponent
        SystemLine { text: entry.body }
    }
    Component {
        id: bubbleComponent
        MessageBubble {
            messageId: entry.messageId
            body: entry.body
            bodyHtml: entry.bodyHtml
            authorName: entry.authorName
            mine: entry.mine
            timeText: entry.timeText
            deleted: entry.deleted
            status: entry.status
            attachments: entry.attachments
            onRetryRequested: if (entry.controller) entry.controller.startRetry()
            onDiscardRequested: if (entry.controller) entry.controller.startDiscard(entry.messageId)
            onLinkActivated: link => {
                if (entry.feedModel && entry.feedModel.isWebLink(link))
                    Qt.openUrlExternally(link)
            }
        }
    }
}
