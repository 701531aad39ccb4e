import QtQuick
import QtQuick.Controls.Basic
import Kestrava.Help

// The confirmation before the update the server offers is installed.
Dialog {
    id: dialog
    objectName: "appUpdateDialog"

    property string version: ""
    /// The item that asked: the dialog is centred on its window.
    property Item host: null

    parent: host && host.Window.window ? host.Window.window.contentItem : null
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 48 : 420)
    modal: true
    title: "Обновить до версии " + version + "?"
    // The title carries the server's version: text, never markup.
    header: Label {
        objectName: "appUpdateDialogTitle"
        text: dialog.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.bold: true
        padding: 12
    }

    // The text is the content item itself: sized by the dialog's own width, its wrapped height
    // sets the dialog's height without a loop through the content's implicit size.
    contentItem: Label {
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        text: "Приложение закроется и откроется само примерно через минуту. Переписка сохранится."
    }

    footer: Row {
        spacing: 8
        layoutDirection: Qt.RightToLeft
        padding: 12
        AccentButton {
            objectName: "appUpdateConfirm"
            text: "Обновить"
            onClicked: dialog.accept()
        }
        Button {
            objectName: "appUpdateLater"
            text: "Позже"
            flat: true
            onClicked: dialog.reject()
        }
    }
}
