import QtQuick
import QtQuick.Controls.Basic
import Kestrava.Help

// One black-out over the picture, as it will be burnt in. Marks found for the cashier wear the
// accent's frame, their own a grey one; the selected mark a bright one. The ✕ takes it back.
Rectangle {
    id: mark

    required property int markId
    required property bool automatic
    property bool selected: false

    signal removeRequested()

    objectName: automatic ? "foundMark" : "drawnMark"
    color: "#000000"
    border.width: selected ? 3 : 2
    border.color: selected ? Theme.accentBright : automatic ? Theme.accent : "#8a8a8a"

    AbstractButton {
        id: remove
        objectName: "removeMark"
        width: 20
        height: 20
        // Outside the corner when the mark is too small to hold it.
        x: mark.width >= 28 ? mark.width - width - 2 : mark.width - width / 2
        y: mark.height >= 28 ? 2 : -height / 2
        hoverEnabled: true
        ToolTip.visible: hovered
        ToolTip.delay: 500
        ToolTip.text: "Убрать"
        onClicked: mark.removeRequested()
        background: Rectangle {
            radius: width / 2
            color: remove.hovered ? Theme.accent : "#ffffff"
            border.color: "#8a8a8a"
        }
        contentItem: Text {
            text: "✕"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 11
            color: remove.hovered ? Theme.accentInk : Theme.text
        }
    }
}
