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
        onReportSent: page.StackView.view.pop()
    }

    Component.onCompleted: diagnostics.collect()

    function askToSend() {
        diagnostics.prepareReport()
        confirmation.open()
    }

    header: ToolBar {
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
            ToolButton {
                objectName: "backButton"
                text: "←"
                font.pixelSize: 20
                onClicked: page.StackView.view.pop()
            }
            Label {
                Layout.fillWidth: true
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

            Label {
                text: row.modelData.label
                font.pixelSize: 13
                color: Theme.secondaryText
            }
            TextEdit {
                objectName: "diagnosticsValue"
                width: parent.width - 32
                text: row.modelData.value
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: 14
                color: Theme.text
                selectionColor: Theme.accentBright
            }
        }
    }

    // Below the rows and always in reach, however long the list.
    Row {
        id: buttons
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 16
        spacing: 12
        visible: !diagnostics.loading

        AccentButton {
            objectName: "copyDiagnosticsButton"
            text: "Скопировать диагностику"
            iconText: "❐"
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
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: noticeText.implicitWidth + 32
        height: noticeText.implicitHeight + 20
        radius: Theme.cardRadius
        color: Theme.toast

        Label {
            id: noticeText
            anchors.centerIn: parent
            text: diagnostics.notice
            color: Theme.accentInk
            font.pixelSize: 14
        }
    }
}
