import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The four-digit code the cashier reads out to support. The chat opens by itself once support
// has bound the code.
CenteredCard {
    id: screen
    objectName: "pairingScreen"

    property string code: ""
    property bool serverUnreachable: false
    property bool keyRejected: false

    // Each build of the screen, and the first frame after it, are reported for the log.
    signal built()
    signal frameDrawn()

    property bool _ready: false
    function _noteBuilt() {
        built()
        frameWatch.enabled = true
    }
    Component.onCompleted: {
        _ready = true
        _noteBuilt()
    }
    onCodeChanged: if (_ready) _noteBuilt()
    onServerUnreachableChanged: if (_ready) _noteBuilt()
    onKeyRejectedChanged: if (_ready) _noteBuilt()

    Connections {
        id: frameWatch
        target: screen.Window.window
        enabled: false
        function onFrameSwapped() {
            frameWatch.enabled = false
            screen.frameDrawn()
        }
    }

    Label {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: "Поддержка Kestrava"
        font.pixelSize: 22
        font.weight: Font.Medium
        font.letterSpacing: Theme.headingSpacing
        color: Theme.text
    }

    Label {
        Layout.fillWidth: true
        Layout.topMargin: 12
        horizontalAlignment: Text.AlignHCenter
        text: "Код этой кассы"
        font.pixelSize: 15
        color: Theme.secondaryText
    }

    Label {
        objectName: "pairing-code"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        // Letter spacing also follows the last digit: pad the left by as much to stay centred.
        leftPadding: font.letterSpacing
        text: screen.code
        font.pixelSize: 72
        font.letterSpacing: 12
        font.weight: Font.Medium
        color: Theme.text
    }

    Label {
        objectName: "pairingInstruction"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: screen.keyRejected
              ? "Касса отвязана от терминала. Сообщите этот код в поддержку Kestrava. После привязки чат откроется сам."
              : "Сообщите этот код в поддержку Kestrava. После привязки чат откроется сам."
        font.pixelSize: 15
        lineHeight: 1.2
        color: Theme.text
    }

    Label {
        objectName: "pairingWarning"
        visible: screen.serverUnreachable
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "Нет связи с сервером, пробуем снова"
        font.pixelSize: 13
        color: Theme.warning
    }
}
