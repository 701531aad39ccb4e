import QtQuick

// A line the server wrote into the conversation: centred, muted, without author or time.
Item {
    property alias text: line.text

    implicitHeight: line.implicitHeight + 16

    Text {
        id: line
        Accessible.ignored: true
        objectName: "systemLine"
        x: 24
        y: 8
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: Theme.smallBodySize
        color: Theme.secondaryText
    }
}
