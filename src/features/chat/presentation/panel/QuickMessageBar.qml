import QtQuick
import QtQuick.Controls.Basic
import Kestrava.Help

// The server's canned messages as one-tap buttons above the composer, in the server's order; no
// room at all when there are none. Hovering shows what will be sent.
Rectangle {
    id: bar
    objectName: "quickMessageBar"

    property var messages: null
    property bool sendEnabled: true

    signal sendRequested(int row)

    visible: buttons.count > 0
    implicitHeight: visible ? flow.implicitHeight + 8 : 0
    color: Theme.background

    Flow {
        id: flow
        x: 12
        y: 8
        width: parent.width - 24
        spacing: 8
        // While a message is being sent every button is off.
        enabled: bar.sendEnabled

        signal sendRequested(int row)
        onSendRequested: row => bar.sendRequested(row)

        Repeater {
            id: buttons
            model: bar.messages
            delegate: Button {
                id: button
                objectName: "quickMessageButton"
                required property int index
                required property string title
                required property string body
                readonly property var flow: parent

                text: title
                Accessible.name: title
                Accessible.description: index < 9 ? "Alt+" + (index + 1) + ": " + body : body
                topPadding: 8
                bottomPadding: 8
                leftPadding: 12
                rightPadding: 12
                hoverEnabled: true
                onClicked: flow.sendRequested(index)

                contentItem: Text {
                    Accessible.ignored: true
                    text: button.text
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.smallBodySize
                    color: button.enabled ? Theme.ink : Theme.secondaryText
                }
                // The body as the server wrote it: never read as markup.
                ToolTip {
                    objectName: "quickMessageTip"
                    visible: button.hovered || button.visualFocus
                    delay: 600
                    contentItem: Text {
                        text: button.index < 9 ? "Alt+" + (button.index + 1) + " · " + button.body
                                               : button.body
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        width: Math.min(implicitWidth, 360)
                        color: Theme.text
                    }
                }
                background: Rectangle {
                    radius: 3
                    color: button.hovered && button.enabled ? Theme.neutral : Theme.background
                    border.color: Theme.outlineBorder
                    FocusRing {
                        shown: button.activeFocus && button.focusReason !== Qt.MouseFocusReason
                    }
                }
            }
        }
    }
}
