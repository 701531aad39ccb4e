import QtQuick
import Kestrava.Help

// The files waiting to go with the next message, one chip each; a chip's cross asks to drop it.
Flow {
    id: chips
    objectName: "pendingChips"

    property var names: []

    signal removeRequested(int index)

    visible: chips.names.length > 0
    spacing: 4

    Repeater {
        model: chips.names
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
