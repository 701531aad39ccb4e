import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrava.Help

// What "Отправить диагностику в поддержку" will send, as it will go (secrets already masked):
// the diagnostics text and the newest part of the log. "Отправить" hands both to the outbox as
// one message (Enter too); "Отмена" or Esc sends nothing.
Popup {
    id: popup
    objectName: "diagnosticsConfirmation"

    property DiagnosticsController diagnostics: null

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 48, 760)
    height: Math.min(parent.height - 48, 620)
    modal: true
    focus: true
    padding: 20
    closePolicy: Popup.CloseOnEscape
    onClosed: {
        if (diagnostics && !diagnostics.reportBusy)
            diagnostics.dropReport()
    }

    // Enter sends, as "Прикрепить" does in the picture editor.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: popup.opened && popup.diagnostics && !popup.diagnostics.reportBusy
                 && popup.diagnostics.reportDiagnostics !== ""
        onActivated: popup.diagnostics.sendReport()
    }

    Connections {
        target: popup.diagnostics
        function onReportSent() { popup.close() }
    }

    background: Rectangle {
        radius: Theme.cardRadius
        color: Theme.background
        border.color: Theme.divider
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Label {
            text: "Что уйдёт в поддержку"
            font.pixelSize: Theme.titleSize
            font.weight: Font.Medium
            color: Theme.text
        }
        Label {
            Layout.fillWidth: true
            text: "Одно сообщение в чат с двумя файлами. Ключи, пароли и токены заменены на ***."
            wrapMode: Text.Wrap
            font.pixelSize: Theme.scaled(13)
            color: Theme.secondaryText
        }

        Label {
            text: "Диагностика"
            font.pixelSize: Theme.scaled(14)
            font.weight: Font.DemiBold
            color: Theme.text
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: 150
            clip: true
            TextArea {
                objectName: "reportDiagnostics"
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.pixelSize: Theme.scaled(13)
                color: Theme.text
                text: popup.diagnostics ? popup.diagnostics.reportDiagnostics : ""
                background: Rectangle { color: Theme.panel; radius: 4 }
            }
        }

        Label {
            objectName: "reportLogTitle"
            Layout.fillWidth: true
            visible: text !== ""
            text: popup.diagnostics && popup.diagnostics.reportLogTitle !== ""
                  ? "Журнал: " + popup.diagnostics.reportLogTitle : ""
            elide: Text.ElideMiddle
            font.pixelSize: Theme.scaled(14)
            font.weight: Font.DemiBold
            color: Theme.text
        }
        ScrollView {
            id: logView
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: popup.diagnostics && popup.diagnostics.reportLog !== ""
            clip: true
            TextArea {
                objectName: "reportLog"
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                textFormat: TextEdit.PlainText
                font.family: "DejaVu Sans Mono"
                font.pixelSize: Theme.scaled(11)
                color: Theme.text
                text: popup.diagnostics ? popup.diagnostics.reportLog : ""
                background: Rectangle { color: Theme.panel; radius: 4 }
                // The newest lines are what support reads first.
                onTextChanged: cursorPosition = length
            }
        }
        Item {
            Layout.fillHeight: true
            visible: !logView.visible
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            BusyIndicator {
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                running: popup.diagnostics && popup.diagnostics.reportBusy
                visible: running
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "cancelReportButton"
                text: "Отмена"
                enabled: !(popup.diagnostics && popup.diagnostics.reportBusy)
                onClicked: popup.close()
            }
            AccentButton {
                objectName: "confirmReportButton"
                text: "Отправить"
                enabled: popup.diagnostics && !popup.diagnostics.reportBusy
                         && popup.diagnostics.reportDiagnostics !== ""
                onClicked: popup.diagnostics.sendReport()
            }
        }
    }
}
