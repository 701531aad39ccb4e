import QtQuick
import QtQuick.Controls.Basic

// The input row: attach, a picture of the screen, the text field (1 to 5 lines, then it scrolls)
// and send. Enter sends and never reaches the field; Shift+Enter breaks the line; Control+V or
// Meta+V also pastes files and pictures from the clipboard; Control+Up hands the keyboard to the
// feed above.
Rectangle {
    id: composer

    property bool sending: false
    property alias text: field.text
    property alias field: field

    signal sendRequested()
    signal attachRequested()
    signal captureRequested()
    signal pasteRequested()
    signal edited()
    signal feedRequested()

    objectName: "composer"
    implicitHeight: box.height + 20
    color: Theme.background

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.divider
    }

    Rectangle {
        id: box
        x: 12
        y: 10
        width: parent.width - 24
        height: Math.max(row.implicitHeight, 36) + 8
        radius: 3
        color: Theme.composerFill
        border.color: Theme.divider

        Row {
            id: row
            x: 4
            y: 4
            width: parent.width - 8
            spacing: 4

            RoundIconButton {
                objectName: "attachButton"
                anchors.bottom: parent.bottom
                iconName: "paperclip"
                tooltip: "Прикрепить файл (Ctrl+O)"
                Accessible.name: "Прикрепить файл"
                onClicked: composer.attachRequested()
            }

            RoundIconButton {
                objectName: "captureButton"
                anchors.bottom: parent.bottom
                iconName: "camera"
                tooltip: "Снимок экрана"
                onClicked: composer.captureRequested()
            }

            ScrollView {
                id: scroller
                anchors.bottom: parent.bottom
                width: row.width - 36 * 3 - row.spacing * 3
                height: Math.min(field.implicitHeight, field.lineHeight * 5 + field.topPadding
                                 + field.bottomPadding)
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

                TextArea {
                    id: field
                    objectName: "composerField"
                    readonly property real lineHeight: fontMetrics.lineSpacing

                    placeholderText: "Опишите, что случилось"
                    placeholderTextColor: Theme.placeholder
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: Theme.bodySize
                    color: Theme.text
                    selectByMouse: true
                    topPadding: 8
                    bottomPadding: 8
                    leftPadding: 6
                    rightPadding: 6
                    background: Rectangle {
                        color: "transparent"
                        FocusRing {
                            anchors.margins: 0
                            shown: field.activeFocus
                        }
                    }
                    focus: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "Сообщение в поддержку"

                    FontMetrics {
                        id: fontMetrics
                        font: field.font
                    }

                    // Tab moves on through the screen's controls, as everywhere else: a message
                    // has no use for a tab character.
                    Keys.onTabPressed: nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                    Keys.onBacktabPressed: nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)

                    onTextChanged: composer.edited()
                    onCursorPositionChanged: composer.edited()

                    Keys.onPressed: event => {
                        const enter = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                        const modifiers = event.modifiers & (Qt.ControlModifier | Qt.ShiftModifier
                                                             | Qt.AltModifier | Qt.MetaModifier)
                        if (event.key === Qt.Key_Up && modifiers === Qt.ControlModifier) {
                            event.accepted = true
                            composer.feedRequested()
                            return
                        }
                        if (enter && modifiers === 0) {
                            event.accepted = true
                            composer.sendRequested()
                            return
                        }
                        if (event.key === Qt.Key_V && !event.isAutoRepeat
                                && (event.modifiers & (Qt.ControlModifier | Qt.MetaModifier)))
                            composer.pasteRequested()
                        event.accepted = false
                    }
                }
            }

            RoundIconButton {
                objectName: "sendButton"
                anchors.bottom: parent.bottom
                iconName: "send"
                tooltip: "Отправить (Enter)"
                Accessible.name: "Отправить"
                filled: true
                enabled: !composer.sending
                onClicked: composer.sendRequested()
            }
        }
    }
}
