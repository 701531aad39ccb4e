import QtQuick
import QtQuick.Controls.Basic
import Kestrava.Help

// Asks the server to install the update it offers for this register, after a confirmation.
// `noticeHost` is the page's bottom-notice host: any object with show(text).
ToolButton {
    id: button
    objectName: "appUpdateButton"

    property string version: ""
    property var noticeHost: null
    property bool busy: false
    property var _hostAtPress: null

    enabled: !busy
    implicitWidth: 40
    implicitHeight: 40
    ToolTip.visible: hovered
    ToolTip.delay: 500
    ToolTip.text: "Установить обновление " + version

    contentItem: Item {
        UpdateIcon {
            anchors.centerIn: parent
            visible: !button.busy
            size: 22
            color: Theme.secondaryText
        }
        BusyIndicator {
            objectName: "appUpdateProgress"
            anchors.centerIn: parent
            visible: button.busy
            running: button.busy
            width: 18
            height: 18
        }
    }

    onClicked: {
        // Taken now, so the notice can still be shown if the button is gone by the end.
        _hostAtPress = noticeHost
        confirm.open()
    }

    function _install() {
        const host = _hostAtPress
        busy = true
        RootController.update.requestAppUpdate().then(function (message) {
            try {
                button.busy = false
            } catch (gone) {
                // The button left the screen while the request ran.
            }
            if (host)
                host.show(message ? message
                                  : "Обновление ставится — приложение закроется и откроется само")
        })
    }

    Dialog {
        id: confirm
        objectName: "appUpdateDialog"
        parent: button.Window.window ? button.Window.window.contentItem : null
        anchors.centerIn: parent
        width: Math.min(420, parent ? parent.width - 48 : 420)
        modal: true
        title: "Обновить до версии " + button.version + "?"

        // The text is the content item itself: sized by the dialog's own width, its wrapped height
        // sets the dialog's height without a loop through the content's implicit size.
        contentItem: Label {
            wrapMode: Text.WordWrap
            text: "Приложение закроется и откроется само примерно через минуту. Переписка сохранится."
        }

        footer: Row {
            spacing: 8
            layoutDirection: Qt.RightToLeft
            padding: 12
            AccentButton {
                objectName: "appUpdateConfirm"
                text: "Обновить"
                onClicked: confirm.accept()
            }
            Button {
                objectName: "appUpdateLater"
                text: "Позже"
                flat: true
                onClicked: confirm.reject()
            }
        }

        onAccepted: button._install()
    }
}
