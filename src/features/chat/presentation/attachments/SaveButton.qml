import QtQuick
import Kestrava.Help

// The compact download button of a file tile: asks the page for its save dialog. A button of its
// own, so a tap on it never reaches the tile's open handler.
RoundIconButton {
    id: button
    objectName: "attachmentSave"

    required property var attachment

    implicitWidth: 26
    implicitHeight: 26
    iconName: "download"
    tooltip: "Сохранить"
    onClicked: ChatServices.files.askSave(button.attachment)
}
