import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrava.Help

// The diagnostics page, pushed above the current screen; the back arrow returns. It reaches its
// stack through the attached StackView, so the navigator that opens it is not needed here. The rows are
// gathered once when the page opens; each value can be selected on its own.
Page {
    id: page
    objectName: "diagnosticsScreen"
    title: "Диагностика"
    background: Rectangle { color: Theme.background }
    Keys.onEscapePressed: AppNavigator.back()

    // Opened from the side panel's "Отправить диагностику в поддержку": the confirmation opens
    // as soon as the rows are there.
    property bool sendOnOpen: false

    DiagnosticsController {
        id: diagnostics
        onRowsChanged: {
            if (page.sendOnOpen && canSend) {
                page.sendOnOpen = false
                page.askToSend()
            }
        }
        // The message is in the chat's feed now, where the cashier follows it.
        onReportSent: AppNavigator.back()
    }

    Component.onCompleted: diagnostics.collect()

    function askToSend() {
        diagnostics.prepareReport()
        confirmation.open()
    }

    header: ToolBar {
        // Grows with the title at a large text size.
        implicitHeight: Math.max(52, heading.implicitHeight + 16)
        background: Rectangle {
            color: Theme.background
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.divider
            }
        }
        RowLayout {
            anchors.fill: parent
            spacing: 4
            RoundIconButton {
                objectName: "backButton"
                Layout.leftMargin: 8
                iconName: "back"
                tooltip: "Назад (Esc)"
                Accessible.name: "Назад"
                onClicked: AppNavigator.back()
            }
            Label {
                id: heading
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
                text: page.title
                font.pixelSize: Theme.titleSize
                font.weight: Font.Medium
                font.letterSpacing: Theme.headingSpacing
                color: Theme.text
            }
        }
    }

    BusyIndicator {
        objectName: "diagnosticsLoading"
        anchors.centerIn: parent
        running: diagnostics.loading
        visible: diagnostics.loading
    }

    ListView {
        id: list
        objectName: "diagnosticsRows"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: buttons.top
        anchors.bottomMargin: 8
        visible: !diagnostics.loading
        clip: true
        model: diagnostics.rows
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: Column {
            id: row
            required property var modelData
            width: ListView.view.width
            topPadding: 6
            bottomPadding: 6
            leftPadding: 16
            rightPadding: 16
            spacing: 1

            // Label and value are read together, the label as the value's name.
            Label {
                Accessible.ignored: true
                text: row.modelData.label
                font.pixelSize: Theme.scaled(13)
                color: Theme.secondaryText
            }
            TextEdit {
                objectName: "diagnosticsValue"
                Accessible.role: Accessible.StaticText
                Accessible.name: row.modelData.label + ": " + row.modelData.value
                activeFocusOnTab: true
                FocusRing {
                    shown: parent.activeFocus
                }
                width: parent.width - 32
                text: row.modelData.value
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: Theme.scaled(14)
                color: Theme.text
                selectionColor: Theme.accentBright
            }
        }
    }

    // Below the rows and always in reach, however long the list.
    Flow {
        id: buttons
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        spacing: 12
        visible: !diagnostics.loading

        AccentButton {
            id: copyButton
            objectName: "copyDiagnosticsButton"
            text: "Скопировать диагностику"
            iconText: "❐"
            focus: true
            onClicked: diagnostics.copy()
        }
        AccentButton {
            objectName: "sendDiagnosticsButton"
            visible: diagnostics.canSend
            text: "Отправить диагностику в поддержку"
            iconText: "➤"
            onClicked: page.askToSend()
        }
    }

    DiagnosticsConfirmation {
        id: confirmation
        diagnostics: diagnostics
    }

    Rectangle {
        objectName: "diagnosticsNotice"
        visible: diagnostics.notice !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        // Above the copy button, never over it, whatever the text size.
        anchors.bottom: buttons.top
        anchors.bottomMargin: 8
        width: Math.min(noticeText.implicitWidth + 32, parent.width - 32)
        height: noticeText.implicitHeight + 20
        radius: Theme.cardRadius
        color: Theme.toast
        border.color: Theme.toastBorder

        Label {
            id: noticeText
            width: Math.min(implicitWidth, page.width - 64)
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            anchors.centerIn: parent
            text: diagnostics.notice
            color: Theme.noticeInk
            font.pixelSize: Theme.scaled(14)
        }
    }
}
