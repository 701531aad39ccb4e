import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrava.Help

// Shown while the first authorization check failed. Retries on its own every 15 seconds; the
// button retries at once without touching the timer.
Page {
    id: page
    objectName: "startupError"
    background: Rectangle { color: Theme.background }

    property alias retryTimer: retryTimer

    Timer {
        id: retryTimer
        objectName: "retryTimer"
        interval: 15000
        repeat: true
        running: true
        onTriggered: RootController.retry()
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 16

        CloudOffIcon {
            Layout.alignment: Qt.AlignHCenter
            size: 72
            color: Theme.secondaryText
        }

        Label {
            objectName: "startupErrorText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Нет связи с сервером поддержки"
            font.pixelSize: 18
            color: Theme.text
        }

        AccentButton {
            objectName: "retryButton"
            Layout.alignment: Qt.AlignHCenter
            text: "Повторить"
            iconText: "⟳"
            onClicked: RootController.retry()
        }
    }
}
