import QtQuick

// The day separator of the feed.
Item {
    property alias text: label.text

    implicitHeight: label.implicitHeight + 24

    Text {
        id: label
        Accessible.ignored: true
        objectName: "dayLabel"
        anchors.centerIn: parent
        font.pixelSize: Theme.smallLabelSize
        font.weight: Font.Medium
        color: Theme.secondaryText
    }
}
