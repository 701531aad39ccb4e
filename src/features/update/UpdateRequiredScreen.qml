import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrava.Help

// Replaces every other screen once the server refuses this version. No controls: updates on a
// register are installed by support.
Page {
    id: screen
    objectName: "updateRequiredScreen"
    title: "Нужно обновление"
    background: Rectangle { color: Theme.background }

    property string minVersion: ""
    property string supportEmail: ""
    property string currentVersion: ""

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 16

        UpdateIcon {
            Layout.alignment: Qt.AlignHCenter
            size: 72
            color: Theme.accent
        }

        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            // The server's words (its address, the versions) are text, never markup: an <img> in
            // them would make the screen fetch whatever it names.
            textFormat: Text.PlainText
            text: "Обновите приложение"
            font.pixelSize: Theme.scaled(26)
            font.weight: Font.Medium
            font.letterSpacing: Theme.headingSpacing
            color: Theme.text
        }

        Label {
            objectName: "updateRequiredText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: "Эта версия больше не поддерживается. Обновление на кассе ставит поддержка — напишите на "
                  + screen.supportEmail + " или позвоните, мы установим новую версию."
            font.pixelSize: Theme.scaled(15)
            lineHeight: 1.2
            color: Theme.secondaryText
        }

        Label {
            objectName: "updateRequiredVersions"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: "У вас " + screen.currentVersion + ", нужна " + screen.minVersion
                  + " или новее"
            font.pixelSize: Theme.scaled(12)
            color: Theme.secondaryText
        }
    }
}
