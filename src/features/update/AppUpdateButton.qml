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
        if (!_confirm) {
            _confirm = confirmDialog.createObject(button, {
                host: button,
                version: Qt.binding(() => button.version)
            })
            _confirm.accepted.connect(_install)
        }
        _confirm.open()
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

    // Built on the first click: most starts never ask, and the side panel comes up without it.
    property AppUpdateDialog _confirm: null
    Component {
        id: confirmDialog
        AppUpdateDialog {}
    }
}
