import QtQuick
import QtQuick.Controls.Basic

// A square 36-unit icon button; a filled one wears the accent colour and turns grey when disabled.
AbstractButton {
    id: control

    property string iconName: ""
    property string tooltip: ""
    property bool filled: false

    implicitWidth: 36
    implicitHeight: 36
    hoverEnabled: true

    ToolTip.visible: hovered && tooltip !== ""
    ToolTip.text: tooltip
    ToolTip.delay: 500

    background: Rectangle {
        radius: 3
        color: control.filled ? (control.enabled ? (control.down ? Qt.darker(ChatStyle.accent, 1.15)
                                                                 : ChatStyle.accent)
                                                 : ChatStyle.neutral)
                              : (control.hovered ? ChatStyle.neutral : "transparent")
    }

    contentItem: Item {
        GlyphIcon {
            anchors.centerIn: parent
            name: control.iconName
            size: 18
            color: control.filled ? (control.enabled ? "white" : "#b0b0ae")
                                  : (control.enabled ? "#57534e" : "#b0b0ae")
        }
    }
}
