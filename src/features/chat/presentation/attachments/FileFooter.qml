import QtQuick
import Kestrava.Help

// The line under a video: its length and size, and the save button.
Item {
    id: footer

    required property var attachment
    property alias text: label.text

    implicitHeight: 34

    Text {
        id: label
        x: 8
        width: parent.width - 16 - save.width
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Theme.smallBodySize
        color: Theme.text
    }
    SaveButton {
        id: save
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        attachment: footer.attachment
    }
}
