import QtQuick
import QtQuick.Controls.Basic

Page {
    objectName: "splash"
    background: Rectangle {
        color: Theme.background
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: true
        palette.dark: Theme.accent
    }
}
