import QtQuick
import Kestrava.Help

// While a file is being saved: how far it got, and a way out. A server that stops sending shows
// no progress for up to a minute before the save gives up by itself.
Rectangle {
    id: strip
    objectName: "saveProgress"

    readonly property real progress: ChatServices.files.saveProgress

    visible: ChatServices.files.saving
    width: row.implicitWidth + 32
    height: row.implicitHeight + 20
    radius: 4
    color: Theme.toast

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 16

        Text {
            objectName: "saveProgressText"
            text: strip.progress >= 0
                  ? "Сохранение файла… " + Math.floor(strip.progress * 100) + " %"
                  : "Сохранение файла…"
            textFormat: Text.PlainText
            font.pixelSize: Theme.smallBodySize
            color: Theme.accentInk
        }
        Text {
            objectName: "saveCancel"
            text: "Отменить"
            textFormat: Text.PlainText
            font.pixelSize: Theme.smallBodySize
            font.underline: true
            color: Theme.accentInk

            TapHandler {
                onTapped: ChatServices.files.cancelSave()
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
        }
    }
}
