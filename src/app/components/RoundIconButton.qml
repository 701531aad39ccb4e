import QtQuick
import QtQuick.Controls.Basic

// A square 36-unit icon button; a filled one wears the accent colour and turns grey when disabled.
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

    ToolTip.visible: hovered && tooltip !== ""
    ToolTip.text: tooltip
    ToolTip.delay: 500

    background: Rectangle {
        radius: 3
        color: control.filled ? (control.enabled ? (control.down ? Theme.accentPressed
                                                                 : Theme.accent)
                                                 : Theme.neutral)
                              : (control.hovered ? control.hoverFill : "transparent")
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
