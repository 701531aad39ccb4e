import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrava.Help

// The shared layout of the pairing and disabled screens: the given items centred in a column at
// most 420 wide (scrollable when the window is small), then the version and a way into
// diagnostics. Items stretch to the card's width with Layout.fillWidth.
Page {
    id: card

    default property alias items: itemsColumn.data

    background: Rectangle { color: Theme.background }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, body.implicitHeight + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body
            width: Math.min(flick.width - 48, 420)
            x: (flick.width - width) / 2
            y: Math.max(24, (flick.height - implicitHeight) / 2)
            spacing: 0

            ColumnLayout {
                id: itemsColumn
                Layout.fillWidth: true
                spacing: 12
            }

            Item { Layout.preferredHeight: 32 }

            Label {
                objectName: "versionLabel"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Версия " + RootController.fullVersion
                font.pixelSize: Theme.scaled(12)
                color: Theme.secondaryText
            }

            Item { Layout.preferredHeight: 4 }

            Button {
                id: diagnosticsButton
                objectName: "diagnosticsButton"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: "Диагностика"
                font.pixelSize: Theme.scaled(13)
                Accessible.name: text
                Keys.onReturnPressed: AppNavigator.openDiagnostics()
                onClicked: AppNavigator.openDiagnostics()
                contentItem: Text {
                    text: diagnosticsButton.text
                    font: diagnosticsButton.font
                    color: diagnosticsButton.down ? Theme.accentPressed : Theme.accent
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitHeight: 32
                    radius: Theme.buttonRadius
                    color: diagnosticsButton.hovered ? Theme.surface : "transparent"
                    FocusRing {
                        shown: diagnosticsButton.activeFocus
                               && diagnosticsButton.focusReason !== Qt.MouseFocusReason
                    }
                }
            }
        }
    }
}
