import QtQuick
import Kestrava.Help

// Under the feed when the latest ticket is closed: how it ended and where its conversation went.
Rectangle {
    id: bar
    objectName: "closedTicketBar"

    property string notice: ""

    visible: closedText.text !== ""
    implicitHeight: closedText.implicitHeight + 20
    color: Theme.neutral

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.divider
    }
    Text {
        id: closedText
        objectName: "closedTicketText"
        x: 16
        y: 10
        width: parent.width - 32
        text: bar.notice
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.smallBodySize
        color: Theme.mutedInk
    }
}
