import QtQuick
import QtQuick.Controls.Basic

// One message: author, text (selectable, with web links) or the deleted notice, the attachments,
// the time with the edited mark, the delivery mark of own messages and, for a message that could
// not be sent, the links to retry or to drop it. The entry around it speaks for the whole
// message, so its texts are not read one by one.
Item {
    id: bubble

    property string messageId: ""
    property string body: ""
    property string bodyHtml: ""
    property string authorName: ""
    property bool mine: false
    property string timeText: ""
    property bool deleted: false
    property string status: ""
    property var attachments: []
    // The keyboard is on this message in the feed.
    property bool keyboardCurrent: false

    signal retryRequested()
    signal discardRequested()
    signal linkActivated(string link)
    // The actions menu closed: the keyboard goes back to the message.
    signal actionsClosed()

    // Enter on the message: its first picture opens in the viewer, another file with its program.
    function openFile() {
        const first = firstFile
        if (deleted || !first)
            return
        if (first.tile === "image")
            AppNavigator.openImage(first)
        else if (first.tile === "video" || first.tile === "document")
            ChatServices.files.open(first.id)
    }
    function openActions() {
        actions.popup(frame, frame.width / 2, frame.height / 2)
    }
    function copyText() {
        text.selectAll()
        text.copy()
        text.deselect()
    }
    readonly property var firstFile: {
        for (let i = 0; i < attachments.length; ++i)
            if (attachments[i].tile !== "deleted" && attachments[i].tile !== "failed"
                    && attachments[i].tile !== "local")
                return attachments[i]
        return null
    }

    Menu {
        id: actions
        objectName: "messageActions"
        onClosed: bubble.actionsClosed()
        MenuItem {
            objectName: "actionCopy"
            text: "Копировать текст"
            enabled: !bubble.deleted && bubble.body !== ""
            onTriggered: bubble.copyText()
        }
        MenuItem {
            objectName: "actionSave"
            text: "Сохранить файл"
            enabled: !bubble.deleted && bubble.firstFile !== null
            onTriggered: ChatServices.files.askSave(bubble.firstFile)
        }
        MenuItem {
            objectName: "actionRetry"
            text: "Повторить отправку"
            enabled: bubble.status === "failed"
            onTriggered: bubble.retryRequested()
        }
        MenuItem {
            objectName: "actionDiscard"
            text: "Убрать из ленты"
            enabled: bubble.status === "failed"
            onTriggered: bubble.discardRequested()
        }
    }

    readonly property real maxContentWidth: Math.min(Theme.bubbleMaxWidth, width - 32) - 28

    implicitHeight: frame.height + 8

    Rectangle {
        id: frame
        objectName: "bubbleFrame"
        y: 4
        x: bubble.mine ? bubble.width - width - 16 : 16
        width: Math.min(Theme.bubbleMaxWidth, content.width + 28)
        height: content.height + 20
        radius: 4
        color: bubble.mine ? Theme.mineFill : Theme.neutral
        border.color: bubble.mine ? Theme.mineBorder : Theme.neutral
        border.width: 1

        FocusRing {
            shown: bubble.keyboardCurrent
        }

        Column {
            id: content
            x: 14
            y: 10
            width: Math.max(author.visible ? author.implicitWidth : 0,
                            text.visible ? Math.min(text.implicitWidth, bubble.maxContentWidth) : 0,
                            deletedNotice.visible ? deletedNotice.implicitWidth : 0,
                            files.visible ? files.implicitWidth : 0,
                            footer.implicitWidth,
                            failedRow.visible ? failedRow.implicitWidth : 0)

            Text {
                id: author
                objectName: "bubbleAuthor"
                Accessible.ignored: true
                visible: !bubble.mine && bubble.authorName !== ""
                text: bubble.authorName
                textFormat: Text.PlainText
                font.pixelSize: Theme.smallLabelSize
                font.weight: Font.Medium
                color: Theme.mutedInk
                bottomPadding: 2
            }

            Text {
                id: deletedNotice
                objectName: "bubbleDeleted"
                Accessible.ignored: true
                visible: bubble.deleted
                text: "Сообщение удалено"
                font.pixelSize: Theme.bodySize
                font.italic: true
                color: Theme.secondaryText
            }

            TextEdit {
                id: text
                objectName: "bubbleText"
                Accessible.ignored: true
                visible: !bubble.deleted && bubble.body !== ""
                width: Math.min(implicitWidth, bubble.maxContentWidth)
                // Links take the theme's colour, not the toolkit's fixed blue.
                text: "<style>a { color: " + Theme.link + "; }</style>" + bubble.bodyHtml
                textFormat: TextEdit.RichText
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                persistentSelection: false
                wrapMode: TextEdit.Wrap
                font.pixelSize: Theme.bodySize
                color: Theme.text
                selectionColor: Theme.mineBorder
                selectedTextColor: Theme.text
                onLinkActivated: link => bubble.linkActivated(link)

                HoverHandler {
                    enabled: text.hoveredLink !== ""
                    cursorShape: Qt.PointingHandCursor
                }
            }

            Column {
                id: files
                objectName: "bubbleAttachments"
                visible: !bubble.deleted && bubble.attachments.length > 0
                topPadding: 6
                spacing: 6

                Repeater {
                    model: bubble.deleted ? [] : bubble.attachments
                    delegate: AttachmentTile {
                        required property var modelData
                        attachment: modelData
                    }
                }
            }

            Item { width: 1; height: 4 }

            Row {
                id: footer
                spacing: 6
                Text {
                    objectName: "bubbleTime"
                Accessible.ignored: true
                    text: bubble.timeText
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.smallLabelSize
                    color: Theme.secondaryText
                    anchors.verticalCenter: parent.verticalCenter
                }
                StatusMark {
                    objectName: "statusMark"
                    visible: bubble.mine
                    status: bubble.status
                    anchors.verticalCenter: parent.verticalCenter
                }
            }

            Row {
                id: failedRow
                objectName: "failedRow"
                visible: bubble.status === "failed"
                spacing: 4
                topPadding: 4

                AbstractButton {
                    id: retryLink
                    objectName: "retryLink"
                    hoverEnabled: true
                    anchors.verticalCenter: parent.verticalCenter
                    Accessible.name: "Повторить отправку"
                    Keys.onReturnPressed: bubble.retryRequested()
                    contentItem: Text {
                        text: "Не отправлено. Повторить"
                        font.pixelSize: Theme.smallBodySize
                        font.underline: retryLink.hovered
                        color: Theme.error
                        Accessible.ignored: true
                    }
                    background: FocusRing {
                        shown: retryLink.activeFocus && retryLink.focusReason !== Qt.MouseFocusReason
                    }
                    onClicked: bubble.retryRequested()
                }
                RoundIconButton {
                    objectName: "discardButton"
                    implicitWidth: 26
                    implicitHeight: 26
                    iconName: "close"
                    tooltip: "Убрать из ленты"
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: bubble.discardRequested()
                }
            }
        }
    }
}
