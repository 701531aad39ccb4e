import QtQuick

// The day separator of the feed.
Item {
    property alias text: label.text

    implicitHeight: label.implicitHeight + 24

    Text {
        id: label
        objectName: "dayLabel"
        anchors.centerIn: parent
        font.pixelSize: ChatStyle.smallLabelSize
        font.weight: Font.Medium
        color: ChatStyle.outline
    }
}
