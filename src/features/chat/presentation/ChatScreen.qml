import QtQuick
import QtQuick.Controls.Basic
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
        // The off-hours notice is judged again whenever the conversation changes.
        onCountChanged: screen.session.recheck()
    }
    readonly property ChatSessionFacts session: ChatSessionFacts {}
    readonly property ComposerDraft draft: ComposerDraft {
        onRestored: (text, files) => {
            if (composer.text === "")
                composer.text = text
            screen.screenState.addFiles(files)
        }
    }
    readonly property string openTicketId: controller ? controller.tickets.openTicketId : ""
    readonly property bool ticketsLoaded: controller ? controller.tickets.loaded : false

    background: Rectangle { color: Theme.background }

    // The cashier opens the chat to write: the composer holds the keyboard from the start, so the
    // first key typed after the window is raised lands in it without a click.
    Component.onCompleted: {
        composer.field.forceActiveFocus()
        _traceHistory()
    }

    // The first frame that shows the stored conversation, or that it is empty, goes to the log.
    readonly property bool _historyReady: controller !== null
                                          && controller.messagesState === ChatController.Ready
    on_HistoryReadyChanged: _traceHistory()
    function _traceHistory() {
        if (_historyReady && !historyFrame.done)
            historyFrame.enabled = true
    }
    Connections {
        id: historyFrame
        property bool done: false
        target: screen.Window.window
        enabled: false
        function onFrameSwapped() {
            historyFrame.enabled = false
            historyFrame.done = true
            screen.screenState.historyShown(screen.feedModel.count)
        }
    }

    Connections {
        target: AppNavigator.stack
        // Back from a pushed page (viewer, ticket, diagnostics): the keyboard returns to the composer.
        function onDepthChanged() {
            if (AppNavigator.stack.depth === 1)
                composer.field.forceActiveFocus()
        }
    }

    Connections {
        target: screen.controller
        function onShowChatRequested() {
            if (AppNavigator.stack && AppNavigator.stack.depth > 1)
                AppNavigator.stack.pop(null)
        }
    }

    header: ChatHeader {
        controller: screen.controller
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

                SupportHoursNotice {
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    text: screen.session.offhoursNotice
                    shown: screen.session.offHours
                }

                ConnectionBanner {
                    Layout.fillWidth: true
                    Layout.preferredHeight: visible ? implicitHeight : 0
                    controller: screen.controller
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
                        onRetryRequested: if (screen.controller) screen.controller.startRetry()
                        onDiscardRequested: messageId => {
                            if (screen.controller)
                                screen.controller.startDiscard(messageId)
                        }
                    }
                }

                ClosedTicketBar {
                    Layout.fillWidth: true
                    Layout.preferredHeight: visible ? implicitHeight : 0
                    notice: screen.controller ? screen.controller.tickets.closedNotice : ""
                }

                PendingChips {
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    Layout.topMargin: 8
                    names: screen.screenState.pendingNames
                    onRemoveRequested: index => screen.screenState.removePending(index)
                }

                Text {
                    objectName: "typingLine"
                    visible: screen.controller ? screen.controller.supportTyping : false
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.topMargin: 4
                    text: "Саппорт печатает…"
                    font.pointSize: 12
                    color: Theme.faintIcon
                }

                QuickMessageBar {
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    messages: screen.controller ? screen.controller.quickMessages : null
                    sendEnabled: !screen.screenState.sending
                    onSendRequested: row => screen.screenState.sendQuick(row)
                }

                Composer {
                    id: composer
                    Layout.fillWidth: true
                    sending: screen.screenState.sending
                    onSendRequested: if (screen.screenState.send(composer.text)) composer.field.clear()
                    onAttachRequested: attachDialog.ask()
                    onPasteRequested: screen.screenState.paste()
                    onEdited: screen.screenState.typed(composer.text)
                    onTextChanged: screen.draft.keep(composer.text, screen.screenState.pendingFiles)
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

        SidePanel {
            Layout.preferredWidth: Theme.sidePanelWidth
            Layout.fillHeight: true
            controller: screen.controller
            session: screen.session
            noticeHost: screen.screenState
        }
    }

    ScreenNotice {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 90
        text: screen.screenState.notice !== "" ? screen.screenState.notice : ChatServices.files.notice
    }

    // The system dialogs are loaded by their address the first time they are needed: naming
    // their types here would bring the dialogs' module and its plugins in with the first frame.
    // A dialog finds no window of its own while the page is still being built; without one the
    // built-in dialog (no native one on a bare desktop) never shows.
    Loader {
        id: saveDialog
        // Untyped, as the dialog's type is named nowhere in this file.
        readonly property var dialog: item
        function ask(attachment) {
            if (!item)
                setSource("SaveDialog.qml", { parentWindow: Qt.binding(() => screen.Window.window) })
            dialog.attachment = attachment
            dialog.ask()
        }
    }
    Connections {
        target: screen.screenState
        function onPendingChanged() {
            screen.draft.keep(composer.text, screen.screenState.pendingFiles)
        }
    }
    Connections {
        target: ChatServices.files
        // Only the page on top answers; the image viewer has its own dialog.
        enabled: screen.visible
        function onSaveAsked(attachment) {
            saveDialog.ask(attachment)
        }
    }

    Loader {
        id: attachDialog
        readonly property var dialog: item
        function ask() {
            if (!item)
                setSource("AttachDialog.qml", { parentWindow: Qt.binding(() => screen.Window.window) })
            dialog.open()
        }
        Connections {
            target: attachDialog.item
            function onAccepted() {
                screen.screenState.addFiles(attachDialog.dialog.selectedFiles)
            }
        }
    }
}
