import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// Support switched this register off; the server's message says why.
CenteredCard {
    id: screen
    objectName: "disabledScreen"
    title: "Касса отключена"

    property string message: ""

    BlockedIcon {
        Layout.alignment: Qt.AlignHCenter
        size: 48
        color: Theme.secondaryText
    }

    Label {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: "Касса отключена"
        font.pixelSize: Theme.scaled(22)
        font.weight: Font.Medium
        font.letterSpacing: Theme.headingSpacing
        color: Theme.text
    }

    Label {
        objectName: "disabledMessage"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: screen.message !== "" ? screen.message
                                    : "Касса отключена. Обратитесь в поддержку Kestrava"
        textFormat: Text.PlainText
        font.pixelSize: Theme.scaled(15)
        lineHeight: 1.2
        color: Theme.text
    }
}
