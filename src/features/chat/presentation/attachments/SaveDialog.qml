import QtQuick
import QtQuick.Dialogs
import Kestrava.Help

// The system's save dialog for one attachment: proposes its cleaned name, asks before it
// overwrites, and hands the chosen path to the save; cancelling does nothing.
FileDialog {
    id: dialog
    objectName: "saveDialog"

    property var attachment: null

    function ask() {
        selectedFile = ChatServices.files.proposedFile(attachment.name)
        open()
    }

    title: "Сохранить файл"
    fileMode: FileDialog.SaveFile
    nameFilters: ["Все файлы (*)"]
    onAccepted: ChatServices.files.save(attachment.id, selectedFile)
}
