import QtQuick
import QtQuick.Controls.Basic

// A square 36-unit icon button; a filled one wears the accent colour and turns grey when disabled.
// Its tooltip is also its name for a screen reader.
AbstractButton {
    id: control

    property string iconName: ""
    property string tooltip: ""
    property bool filled: false
    property color iconColor: control.enabled ? Theme.iconInk : Theme.disabledInk
    property color hoverFill: Theme.neutral

    implicitWidth: 36
    implicitHeight: 36
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: tooltip
    Keys.onReturnPressed: if (enabled) control.clicked()
    Keys.onEnterPressed: if (enabled) control.clicked()

    ToolTip.visible: (hovered || (activeFocus && focusReason !== Qt.MouseFocusReason)) && tooltip !== ""
    ToolTip.text: tooltip
    ToolTip.delay: 500

    background: Rectangle {
        radius: 3
        color: control.filled ? (control.enabled ? (control.down ? Theme.accentPressed
                                                                 : Theme.accent)
                                                 : Theme.neutral)
                              : (control.hovered ? control.hoverFill : "transparent")
        FocusRing {
            shown: control.activeFocus && control.focusReason !== Qt.MouseFocusReason
        }
    }

    contentItem: Item {
        GlyphIcon {
            anchors.centerIn: parent
            name: control.iconName
            size: 18
            color: control.filled ? (control.enabled ? Theme.accentInk : Theme.disabledInk)
                                  : control.iconColor
        }
    }
}
