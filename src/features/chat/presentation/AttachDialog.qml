import QtQuick
import QtQuick.Dialogs

// The system's open dialog for the files to send with the next message.
FileDialog {
    objectName: "fileDialog"
    title: "Прикрепить файлы"
    fileMode: FileDialog.OpenFiles
}
