import QtQuick

// Shown while files are dragged over the chat: lets the pointer through, says what dropping does.
Rectangle {
    objectName: "dropOverlay"
    anchors.fill: parent
    anchors.margins: 8
    radius: 12
    color: Theme.mineFill
    border.color: Theme.accent
    border.width: 2

    Text {
        anchors.centerIn: parent
        text: "Отпустите, чтобы прикрепить файлы"
        font.pixelSize: Theme.scaled(16)
        font.weight: Font.Medium
        color: Theme.accent
    }
}
