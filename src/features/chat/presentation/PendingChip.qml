import QtQuick

// A file waiting to go with the next message, with the cross that takes it back.
Rectangle {
    id: chip

    property alias name: label.text
    signal removeRequested()

    objectName: "pendingChip"
    implicitWidth: Math.min(260, row.implicitWidth + 16)
    implicitHeight: 30
    radius: 15
    color: Theme.neutral
    border.color: Theme.divider

    Row {
        id: row
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        GlyphIcon {
            name: "file"
            size: 16
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: label
            objectName: "pendingChipName"
            width: Math.min(implicitWidth, 190)
            elide: Text.ElideMiddle
            textFormat: Text.PlainText
            font.pixelSize: Theme.smallBodySize
            color: Theme.text
            anchors.verticalCenter: parent.verticalCenter
        }
        RoundIconButton {
            objectName: "pendingChipRemove"
            implicitWidth: 22
            implicitHeight: 22
            iconName: "close"
            tooltip: "Убрать файл"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: chip.removeRequested()
        }
    }
}
