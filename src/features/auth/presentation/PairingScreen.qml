import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrava.Help

// The four-digit code the cashier reads out to support. The chat opens by itself once support
// has bound the code.
CenteredCard {
    id: screen
    objectName: "pairingScreen"
    title: "Код привязки"
    // The keyboard starts on the code, where Ctrl+C copies it.
    Component.onCompleted: codeLabel.forceActiveFocus()

    // Empty while the code is being registered: the code area waits for it.
    property string code: ""
    property bool serverUnreachable: false
    property bool keyRejected: false

    // Each build of the screen with a code, and the first frame after it, go to the log. A new
    // state can change the code and a flag at once: that is one build.
    FrameProbe.shows: code === "" ? "" : code + " " + serverUnreachable + " " + keyRejected
    FrameProbe.builtNote: "экран кода: строим"
    FrameProbe.drawnNote: "экран кода: кадр нарисован"

    // Ctrl+C puts the code on the clipboard, for a message or an e-mail to support; not while a
    // page (diagnostics) covers the screen, whose own texts Ctrl+C copies then.
    Shortcut {
        sequence: "Ctrl+C"
        enabled: screen.code !== "" && screen.visible
        onActivated: {
            clipboardText.text = screen.code
            clipboardText.selectAll()
            clipboardText.copy()
            copied.visible = true
            copiedTimer.restart()
        }
    }
    TextEdit {
        id: clipboardText
        visible: false
        Accessible.ignored: true
    }
    Timer {
        id: copiedTimer
        interval: 4000
        onTriggered: copied.visible = false
    }

    Label {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: "Поддержка Kestrava"
        font.pixelSize: Theme.scaled(22)
        font.weight: Font.Medium
        font.letterSpacing: Theme.headingSpacing
        color: Theme.text
    }

    Label {
        Layout.fillWidth: true
        Layout.topMargin: 12
        horizontalAlignment: Text.AlignHCenter
        text: "Код этой кассы"
        font.pixelSize: Theme.scaled(15)
        color: Theme.secondaryText
    }

    Label {
        id: codeLabel
        objectName: "pairing-code"
        // Read digit by digit, never as one number.
        Accessible.role: Accessible.StaticText
        Accessible.name: screen.code === "" ? "Код получаем" : "Код этой кассы: "
                                                                + Speech.digits(screen.code)
        Accessible.description: "Ctrl+C — скопировать код"
        focus: true
        activeFocusOnTab: true
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        // Letter spacing also follows the last digit: pad the left by as much to stay centred.
        leftPadding: font.letterSpacing
        text: screen.code
        font.pixelSize: Theme.scaled(72)
        font.letterSpacing: 12
        font.weight: Font.Medium
        color: Theme.text
        // Holds the digits' height while the code is on its way, so nothing moves when it comes.
        Layout.minimumHeight: codeMetrics.height

        FocusRing {
            shown: codeLabel.activeFocus
        }

        FontMetrics {
            id: codeMetrics
            font: codeLabel.font
        }

        BusyIndicator {
            objectName: "pairingPending"
            anchors.centerIn: parent
            running: screen.code === ""
            visible: running
            palette.dark: Theme.accent
        }
    }

    Label {
        objectName: "pairingInstruction"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: screen.keyRejected
              ? "Касса отвязана от терминала. Сообщите этот код в поддержку Kestrava. После привязки чат откроется сам."
              : "Сообщите этот код в поддержку Kestrava. После привязки чат откроется сам."
        font.pixelSize: Theme.scaled(15)
        lineHeight: 1.2
        color: Theme.text
    }

    Label {
        id: copied
        objectName: "pairingCopied"
        visible: false
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: "Код скопирован"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        font.pixelSize: Theme.scaled(13)
        color: Theme.secondaryText
    }

    Label {
        objectName: "pairingWarning"
        visible: screen.serverUnreachable
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "Нет связи с сервером, пробуем снова"
        font.pixelSize: Theme.scaled(13)
        color: Theme.warning
    }
}
