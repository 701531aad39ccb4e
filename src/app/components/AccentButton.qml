import QtQuick
import QtQuick.Controls.Basic

// The filled accent button of the theme, with an optional leading glyph.
Button {
    id: control

    property string iconText: ""

    font.pixelSize: Theme.scaled(14)
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: text
    Keys.onReturnPressed: if (enabled) control.clicked()
    Keys.onEnterPressed: if (enabled) control.clicked()
    padding: 10
    leftPadding: 18
    rightPadding: 18

    contentItem: Row {
        spacing: 8
        Text {
            visible: control.iconText !== ""
            text: control.iconText
            font.pixelSize: control.font.pixelSize + 2
            color: Theme.accentInk
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: control.text
            font: control.font
            color: Theme.accentInk
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    background: Rectangle {
        implicitHeight: 36
        radius: Theme.buttonRadius
        color: !control.enabled ? Theme.disabledFill
             : control.down ? Theme.accentPressed : Theme.accent
        FocusRing {
            shown: control.activeFocus && control.focusReason !== Qt.MouseFocusReason
        }
    }
}
