import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Kestrava.Help

// The chat with support: the conversation of the open ticket, the composer with its files, the
// connection state, and the side panel on the right.
Page {
    id: screen
    objectName: "chatScreen"

    property ChatController controller: ChatServices.controller
    readonly property ChatScreenState screenState: ChatScreenState {
        controller: screen.controller
    }
    readonly property MessageFeedModel feedModel: MessageFeedModel {
        controller: screen.controller
        ticketId: screen.openTicketId
        includeUnticketed: true
    }
    readonly property string openTicketId: controller ? controller.tickets.openTicketId : ""
    readonly property bool ticketsLoaded: controller ? controller.tickets.loaded : false

    background: Rectangle { color: Theme.background }

    Connections {
        target: screen.controller
        function onShowChatRequested() {
            if (AppNavigator.stack && AppNavigator.stack.depth > 1)
                AppNavigator.stack.pop(null)
        }
    }

    header: Rectangle {
        implicitHeight: 52
        color: Theme.background

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: ChatStyle.line
        }

        Text {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Поддержка"
            font.pixelSize: Theme.titleSize
            font.weight: Font.DemiBold
            font.letterSpacing: Theme.headingSpacing
            color: Theme.text
        }

        Row {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Item {
                id: offlineCloud
                objectName: "offlineCloud"
                visible: screen.controller ? screen.controller.offline : false
                width: 36
                height: 36
                anchors.verticalCenter: parent.verticalCenter

                CloudOffIcon {
                    anchors.centerIn: parent
                    size: 22
                    color: "#9e9e9e"
                }
                HoverHandler { id: cloudHover }
                ToolTip.visible: cloudHover.hovered
                ToolTip.text: "Нет связи с сервером — обновится при восстановлении"
            }

            RoundIconButton {
                objectName: "refreshButton"
                iconName: "refresh"
                tooltip: "Обновить"
                anchors.verticalCenter: parent.verticalCenter
                onClicked: if (screen.controller) screen.controller.startRefresh()
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            id: chatColumn
            objectName: "chatColumn"
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                // The support-hours notice goes here; it takes no room during working hours.
                Item {
                    objectName: "supportHoursSlot"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 0
                }

                Rectangle {
                    objectName: "connectionBanner"
                    visible: screen.controller && screen.controller.state === ChatController.Failed
                    Layout.fillWidth: true
                    Layout.preferredHeight: bannerRow.implicitHeight + 16
                    color: ChatStyle.errorContainer

                    RowLayout {
                        id: bannerRow
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 8
                        spacing: 8

                        Text {
                            Layout.fillWidth: true
                            text: "Нет связи с поддержкой. Сообщения отправятся, когда связь появится."
                            wrapMode: Text.Wrap
                            font.pixelSize: ChatStyle.smallBodySize
                            color: "#7f1d1d"
                        }
                        AbstractButton {
                            id: bannerRetry
                            objectName: "bannerRetry"
                            hoverEnabled: true
                            padding: 6
                            contentItem: Row {
                                spacing: 4
                                GlyphIcon {
                                    name: "refresh"
                                    size: 16
                                    color: ChatStyle.accent
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                                Text {
                                    text: "Повторить"
                                    font.pixelSize: ChatStyle.smallBodySize
                                    font.weight: Font.Medium
                                    color: ChatStyle.accent
                                    anchors.verticalCenter: parent.verticalCenter
                                }
                            }
                            background: Rectangle {
                                radius: 3
                                color: bannerRetry.hovered ? Qt.rgba(1, 1, 1, 0.5) : "transparent"
                            }
                            onClicked: screen.controller.startRefresh()
                        }
                    }
                }

                Item {
                    objectName: "feedArea"
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    readonly property int listState: screen.controller ? screen.controller.messagesState
                                                                       : ChatController.Loading

                    BusyIndicator {
                        objectName: "feedSpinner"
                        anchors.centerIn: parent
                        visible: running
                        running: parent.listState === ChatController.Loading
                    }
                    LoadFailure {
                        anchors.fill: parent
                        visible: parent.listState === ChatController.Failed
                        onRetry: screen.controller.reopenMessages()
                    }
                    EmptyChat {
                        anchors.fill: parent
                        visible: parent.listState === ChatController.Ready && screen.feedModel.count === 0
                    }
                    MessageFeed {
                        id: feed
                        anchors.fill: parent
                        visible: parent.listState === ChatController.Ready && screen.feedModel.count > 0
                        model: screen.feedModel
                        onScrolledNearOldest: distance => screen.screenState.scrolled(distance)
                    }
                }

                Rectangle {
                    objectName: "closedTicketBar"
                    visible: closedText.text !== ""
                    Layout.fillWidth: true
                    Layout.preferredHeight: closedText.implicitHeight + 20
                    color: ChatStyle.neutral

                    Rectangle {
                        width: parent.width
                        height: 1
                        color: ChatStyle.line
                    }
                    Text {
                        id: closedText
                        objectName: "closedTicketText"
                        x: 16
                        y: 10
                        width: parent.width - 32
                        text: screen.controller ? screen.controller.tickets.closedNotice : ""
                        wrapMode: Text.Wrap
                        font.pixelSize: ChatStyle.smallBodySize
                        color: "#44403c"
                    }
                }

                Flow {
                    objectName: "pendingChips"
                    signal removeRequested(int index)
                    onRemoveRequested: index => screen.screenState.removePending(index)
                    visible: screen.screenState.pendingFiles.length > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    Layout.topMargin: 8
                    spacing: 4

                    Repeater {
                        model: screen.screenState.pendingNames
                        delegate: Item {
                            id: chipSlot
                            required property int index
                            required property string modelData
                            readonly property var flow: parent
                            // 8 units between chips, 4 between rows.
                            width: chip.implicitWidth + 4
                            height: chip.implicitHeight
                            PendingChip {
                                id: chip
                                name: chipSlot.modelData
                                onRemoveRequested: chipSlot.flow.removeRequested(chipSlot.index)
                            }
                        }
                    }
                }

                Text {
                    objectName: "typingLine"
                    visible: screen.controller ? screen.controller.supportTyping : false
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.topMargin: 4
                    text: "Саппорт печатает…"
                    font.pointSize: 12
                    color: "#9e9e9e"
                }

                // The quick message bar goes here.
                Item {
                    objectName: "quickBarSlot"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 0
                }

                Composer {
                    id: composer
                    Layout.fillWidth: true
                    sending: screen.screenState.sending
                    onSendRequested: if (screen.screenState.send(composer.text)) composer.field.clear()
                    onAttachRequested: fileDialog.open()
                    onPasteRequested: screen.screenState.paste()
                    onEdited: screen.screenState.typed(composer.text)
                }
            }

            DropArea {
                objectName: "dropArea"
                anchors.fill: parent
                onEntered: drag => {
                    drag.accept(Qt.CopyAction)
                    screen.screenState.dragEntered()
                }
                onExited: screen.screenState.dragLeft()
                onDropped: drop => {
                    screen.screenState.dropFiles(drop.urls)
                    drop.accept(Qt.CopyAction)
                }
            }

            DropOverlay {
                visible: screen.screenState.dragging
            }
        }

        Rectangle {
            objectName: "sidePanelSlot"
            Layout.preferredWidth: ChatStyle.sidePanelWidth
            Layout.fillHeight: true
            color: "#fafaf9"

            Rectangle {
                width: 1
                height: parent.height
                color: ChatStyle.line
            }
        }
    }

    Rectangle {
        objectName: "notice"
        visible: screen.screenState.notice !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 90
        width: noticeText.implicitWidth + 32
        height: noticeText.implicitHeight + 20
        radius: 4
        color: "#323232"

        Text {
            id: noticeText
            anchors.centerIn: parent
            text: screen.screenState.notice
            font.pixelSize: ChatStyle.smallBodySize
            color: "white"
        }
    }

    FileDialog {
        id: fileDialog
        objectName: "fileDialog"
        title: "Прикрепить файлы"
        fileMode: FileDialog.OpenFiles
        onAccepted: screen.screenState.addFiles(selectedFiles)
    }
}
