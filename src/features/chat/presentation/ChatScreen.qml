import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrava.Help

// The chat with support: the conversation of the open ticket, the composer with its files, the
// connection state, and the side panel on the right.
Page {
    id: screen
    objectName: "chatScreen"
    title: "Чат с поддержкой"

    // Everything the screen shows and does is its controller's; the screen only binds.
    readonly property ChatScreenController chat: ChatServices.chat
    // The cashier can fold the side panel away so the conversation keeps the room (large text).
    property bool panelShown: Theme.textScale < 1.75
    // The keyboard's shortcuts work while the chat is the page on top.
    readonly property bool onTop: visible && (!AppNavigator.stack || AppNavigator.stack.depth === 1)

    QuickMessageKeys {
        active: screen.onTop && !screen.chat.sending
        onSendRequested: row => screen.chat.sendQuick(row)
    }
    Shortcut {
        sequence: "Ctrl+O"
        enabled: screen.onTop
        onActivated: attachDialog.ask()
    }
    // Search takes the side panel's place.
    Shortcut {
        objectName: "searchShortcut"
        sequence: "Ctrl+F"
        enabled: screen.onTop
        onActivated: screen.openSearch()
    }

    // A support message that arrives while the cashier works in the chat is said aloud without
    // taking the keyboard away. The toolkit has no call for that here, so this unseen line does
    // what a live region does: an alert that takes the message as its name and appears, which a
    // screen reader reads out (the name change and the appearance both reach AT-SPI).
    Text {
        id: announcer
        objectName: "liveRegion"
        width: 1
        height: 1
        clip: true
        visible: false
        color: "transparent"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text

        function say(message) {
            visible = false
            text = message
            visible = true
            announcerTimer.restart()
        }
        Timer {
            id: announcerTimer
            interval: 10000
            onTriggered: announcer.visible = false
        }
    }
    Connections {
        target: feed
        function onNewestArrived(spokenText) {
            if (screen.Window.active && (composer.field.activeFocus || feed.activeFocus))
                announcer.say("Новое сообщение. " + spokenText)
        }
    }

    background: Rectangle { color: Theme.background }

    // The cashier opens the chat to write: the composer holds the keyboard from the start, so the
    // first key typed after the window is raised lands in it without a click.
    Component.onCompleted: composer.field.forceActiveFocus()

    // The first frame that shows the stored conversation, or that it is empty, goes to the log.
    FrameProbe.shows: chat.feed.state === MessageFeedModel.Ready
    FrameProbe.once: true
    FrameProbe.drawnNote: "чат: переписка на экране, записей " + chat.feed.count

    Connections {
        target: AppNavigator.stack
        // Back from a pushed page (viewer, ticket, diagnostics): the keyboard returns to the composer.
        function onDepthChanged() {
            if (AppNavigator.stack.depth === 1)
                composer.field.forceActiveFocus()
        }
    }

    Connections {
        target: screen.chat
        function onShowChatRequested() {
            AppNavigator.closeAll()
        }
    }

    header: ChatHeader {
        sync: screen.chat.sync
        offline: screen.chat.offline
        panelShown: screen.panelShown
        onPanelToggled: screen.panelShown = !screen.panelShown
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
                    text: screen.chat.session.offhoursNotice
                    shown: screen.chat.session.offHours
                }

                ConnectionBanner {
                    Layout.fillWidth: true
                    Layout.preferredHeight: visible ? implicitHeight : 0
                    sync: screen.chat.sync
                }

                Item {
                    objectName: "feedArea"
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    readonly property int listState: screen.chat.feed.state

                    BusyIndicator {
                        objectName: "feedSpinner"
                        anchors.centerIn: parent
                        visible: running
                        running: parent.listState === MessageFeedModel.Loading
                    }
                    LoadFailure {
                        anchors.fill: parent
                        visible: parent.listState === MessageFeedModel.Failed
                        onRetry: screen.chat.feed.reopen()
                    }
                    EmptyChat {
                        anchors.fill: parent
                        visible: parent.listState === MessageFeedModel.Ready && screen.chat.feed.count === 0
                    }
                    MessageFeed {
                        id: feed
                        anchors.fill: parent
                        visible: parent.listState === MessageFeedModel.Ready && screen.chat.feed.count > 0
                        model: screen.chat.feed
                        onScrolledNearOldest: distance => screen.chat.scrolled(distance)
                        onRetryRequested: screen.chat.sync.startRetry()
                        onDiscardRequested: messageId => screen.chat.sync.startDiscard(messageId)
                        onLeaveRequested: composer.field.forceActiveFocus(Qt.TabFocusReason)
                    }
                }

                ClosedTicketBar {
                    Layout.fillWidth: true
                    Layout.preferredHeight: visible ? implicitHeight : 0
                    notice: screen.chat.tickets.closedNotice
                }

                PendingChips {
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    Layout.topMargin: 8
                    names: screen.chat.draft.fileNames
                    onRemoveRequested: index => screen.chat.removePending(index)
                }

                Text {
                    objectName: "typingLine"
                    visible: screen.chat.supportTyping
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.topMargin: 4
                    text: "Саппорт печатает…"
                    font.pixelSize: Theme.smallBodySize
                    color: Theme.secondaryText
                }

                QuickMessageBar {
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight
                    messages: screen.chat.quickMessages
                    sendEnabled: !screen.chat.sending
                    onSendRequested: row => screen.chat.sendQuick(row)
                }

                Composer {
                    id: composer
                    Layout.fillWidth: true
                    // The draft holds the text: restored into the field, and emptied by a send.
                    text: screen.chat.draft.text
                    onTextChanged: screen.chat.draft.text = text
                    sending: screen.chat.sending
                    onSendRequested: screen.chat.send()
                    onAttachRequested: attachDialog.ask()
                    onCaptureRequested: capture.start()
                    onPasteRequested: screen.chat.paste()
                    onEdited: screen.chat.typed(composer.text)
                    onFeedRequested: if (feed.visible) feed.forceActiveFocus(Qt.TabFocusReason)
                }
            }

            DropArea {
                objectName: "dropArea"
                anchors.fill: parent
                onEntered: drag => {
                    drag.accept(Qt.CopyAction)
                    screen.chat.dragEntered()
                }
                onExited: screen.chat.dragLeft()
                onDropped: drop => {
                    screen.chat.dropFiles(drop.urls)
                    drop.accept(Qt.CopyAction)
                }
            }

            DropOverlay {
                visible: screen.chat.dragging
            }
        }

        // The side panel, or the search in its place (even while the panel is folded away).
        Item {
            visible: screen.panelShown || searchView.visible
            Layout.preferredWidth: Theme.sidePanelWidth
            Layout.fillHeight: true

            SidePanel {
                anchors.fill: parent
                visible: !searchView.visible
                session: screen.chat.session
                tickets: screen.chat.tickets
                onSearchRequested: screen.openSearch()
                onLeaveRequested: composer.field.forceActiveFocus(Qt.TabFocusReason)
            }
            SearchView {
                id: searchView
                anchors.fill: parent
                visible: false
                search: screen.chat.search
                onCloseRequested: screen.closeSearch()
            }
        }
    }

    function openSearch() {
        searchView.visible = true
        searchView.begin()
    }
    function closeSearch() {
        searchView.visible = false
        composer.field.forceActiveFocus()
    }

    Connections {
        target: screen.chat
        // A result in another ticket's conversation opens that ticket's thread at it.
        function onTicketThreadAsked(ticket, messageId) {
            AppNavigator.openTicket(ticket, messageId)
        }
    }

    // A picture of the screen (the camera button, the tray menu, the system-wide shortcut): the
    // editor opens over the chat, and the finished picture joins the draft like a pasted one.
    CaptureController {
        id: capture
        onAttached: file => {
            screen.chat.addFiles([file])
            composer.field.forceActiveFocus()
        }
        onFailed: message => screen.chat.show(message)
    }

    CaptureEditorPopup {
        editor: capture.editor
        onAttachRequested: capture.attach()
        onCancelRequested: {
            capture.cancel()
            composer.field.forceActiveFocus()
        }
    }

    ScreenNotice {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 90
        text: screen.chat.notice !== "" ? screen.chat.notice : ChatServices.files.notice
    }
    SaveProgress {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 140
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
                screen.chat.addFiles(attachDialog.dialog.selectedFiles)
            }
        }
    }
}
