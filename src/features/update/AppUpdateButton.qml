import QtQuick
import QtQuick.Controls.Basic
import Kestrava.Help

// Asks the server to install the update it offers for this register, after a confirmation. How
// that went is the controller's to tell: the screen shows it in its bottom notice.
ToolButton {
    id: button
    objectName: "appUpdateButton"

    property string version: ""
    readonly property bool busy: ClientUpdateController.updating

    enabled: !busy
    implicitWidth: 40
    implicitHeight: 40
    Accessible.role: Accessible.Button
    Accessible.name: "Установить обновление " + version
    Keys.onReturnPressed: clicked()
    // The version is the server's word: shown as text, never read as markup.
    ToolTip {
        objectName: "appUpdateTip"
        visible: button.hovered || (button.activeFocus && button.focusReason !== Qt.MouseFocusReason)
        delay: 500
        text: "Установить обновление " + button.version
        contentItem: Text {
            objectName: "appUpdateTipText"
            text: "Установить обновление " + button.version
            textFormat: Text.PlainText
            color: Theme.text
        }
    }

    background: Rectangle {
        radius: Theme.buttonRadius
        color: button.hovered ? Theme.neutral : "transparent"
        FocusRing {
            shown: button.activeFocus && button.focusReason !== Qt.MouseFocusReason
        }
    }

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
        if (!_confirm) {
            _confirm = confirmDialog.createObject(button, {
                host: button,
                version: Qt.binding(() => button.version)
            })
            _confirm.accepted.connect(() => ClientUpdateController.requestUpdate())
        }
        _confirm.open()
    }

    // Built on the first click: most starts never ask, and the side panel comes up without it.
    property AppUpdateDialog _confirm: null
    Component {
        id: confirmDialog
        AppUpdateDialog {}
    }
}
