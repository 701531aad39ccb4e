import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The diagnostics page, pushed above the current screen; the back arrow returns.
Page {
    id: page
    objectName: "diagnosticsScreen"
    title: "Диагностика"
    background: Rectangle { color: Theme.background }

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
                onClicked: AppNavigator.back()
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
}
