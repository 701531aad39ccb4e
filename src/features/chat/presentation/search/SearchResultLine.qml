import QtQuick
import QtQuick.Layouts
import Kestrava.Help

// One result: who wrote and on which day, the ticket when it has a subject, and the text around
// the match with the matched words in bold (the only markup: the text itself comes escaped).
Rectangle {
    id: line

    required property int index
    required property string messageId
    required property string author
    required property string dayText
    required property string ticketText
    required property string snippet
    property bool current: false

    signal clicked()

    objectName: "searchResult"
    implicitHeight: column.implicitHeight + 20
    color: current ? Theme.mineFill : hover.hovered ? Theme.surface : "transparent"

    HoverHandler { id: hover }
    TapHandler { onTapped: line.clicked() }

    ColumnLayout {
        id: column
        x: 16
        y: 10
        width: parent.width - 32
        spacing: 3

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "resultAuthor"
                Layout.fillWidth: true
                text: line.author
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.smallBodySize
                font.weight: Font.DemiBold
                color: Theme.text
            }
            Text {
                objectName: "resultDay"
                text: line.dayText
                textFormat: Text.PlainText
                font.pixelSize: Theme.smallLabelSize
                color: Theme.secondaryText
            }
        }
        Text {
            objectName: "resultTicket"
            Layout.fillWidth: true
            visible: line.ticketText !== ""
            text: line.ticketText
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.smallLabelSize
            color: Theme.secondaryText
        }
        Text {
            objectName: "resultSnippet"
            Layout.fillWidth: true
            text: line.snippet
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            maximumLineCount: 3
            elide: Text.ElideRight
            font.pixelSize: Theme.smallBodySize
            color: Theme.ink
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        x: 16
        width: parent.width - 32
        height: 1
        color: Theme.divider
    }
}
