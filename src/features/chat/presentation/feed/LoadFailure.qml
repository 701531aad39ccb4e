import QtQuick
import Kestrava.Help

// The feed area when the conversation could not be read from the store.
Item {
    id: failure
    objectName: "loadFailure"

    signal retry()

    Column {
        anchors.centerIn: parent
        spacing: 12

        CloudOffIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 40
            color: Theme.secondaryText
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Не удалось загрузить переписку"
            font.pixelSize: Theme.bodySize
            color: Theme.text
        }
        AccentButton {
            objectName: "loadFailureRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Повторить"
            iconText: "⟳"
            onClicked: failure.retry()
        }
    }
}
