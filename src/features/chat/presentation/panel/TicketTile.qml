import QtQuick
import Kestrava.Help

// One closed ticket of the history: number and subject, its resolution and date; tapping opens
// the conversation.
Item {
    id: tile
    objectName: "ticketTile"

    required property string ticketId
    required property int number
    required property string subject
    required property string resolution
    required property string title
    required property string resolutionText
    required property string dateText

    signal opened()

    // A button for the keyboard and a screen reader: Tab reaches it, Enter or Space opens it.
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: title + ". " + resolutionText + ". " + dateText
    Keys.onReturnPressed: tile.opened()
    Keys.onEnterPressed: tile.opened()
    Keys.onSpacePressed: tile.opened()
    FocusRing {
        anchors.margins: 0
        shown: tile.activeFocus
    }

    implicitHeight: column.implicitHeight + 24

    Column {
        id: column
        x: 20
        y: 12
        width: parent.width - 20 - 40
        spacing: 2

        Text {
            objectName: "ticketTitle"
            Accessible.ignored: true
            width: parent.width
            text: tile.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Theme.bodySize
            font.weight: Font.DemiBold
            color: Theme.text
        }
        Text {
            objectName: "ticketResolution"
            Accessible.ignored: true
            width: parent.width
            text: tile.resolutionText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            maximumLineCount: 2
            font.pixelSize: Theme.smallBodySize
            color: Theme.ink
        }
        Text {
            objectName: "ticketDate"
            Accessible.ignored: true
            text: tile.dateText
            textFormat: Text.PlainText
            font.pixelSize: Theme.smallLabelSize
            color: Theme.secondaryText
        }
    }
    GlyphIcon {
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron"
        size: 18
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.divider
    }
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: tile.opened()
    }
}
