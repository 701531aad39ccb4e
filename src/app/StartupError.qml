import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrava.Help

// Shown while the first authorization check failed: no answer from the server, or the local chat
// history could not be opened. Retries on its own every 15 seconds; the
// button retries at once without touching the timer.
Page {
    id: page
    objectName: "startupError"
    background: Rectangle { color: Theme.background }

    property alias retryTimer: retryTimer
    // The server answered, but the chat history on this computer could not be opened.
    readonly property bool storeFailed: RootController.auth ? RootController.auth.storeFailed : false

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
            text: page.storeFailed ? "Не удалось открыть историю чата на этом компьютере"
                                   : "Нет связи с сервером поддержки"
            font.pixelSize: Theme.scaled(18)
            color: Theme.text
        }

        Label {
            objectName: "startupErrorReason"
            visible: page.storeFailed
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: page.storeFailed ? "Причина: " + RootController.auth.storeFailure : ""
            color: Theme.secondaryText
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
