import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrava.Help

// Under the header while the last sync failed: what it means for the cashier, and a retry.
Rectangle {
    id: banner
    objectName: "connectionBanner"

    property ChatController sync: null

    visible: banner.sync !== null && banner.sync.state === ChatController.Failed
    implicitHeight: bannerRow.implicitHeight + 16
    color: Theme.errorContainer

    RowLayout {
        id: bannerRow
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 8

        Text {
            Layout.fillWidth: true
            text: "Нет связи с поддержкой. Сообщения отправятся, когда связь появится."
            wrapMode: Text.Wrap
            font.pixelSize: Theme.smallBodySize
            color: Theme.errorContainerInk
        }
        AbstractButton {
            id: bannerRetry
            objectName: "bannerRetry"
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: "Повторить подключение"
            Keys.onReturnPressed: banner.sync.startRefresh()
            padding: 6
            contentItem: Row {
                spacing: 4
                GlyphIcon {
                    name: "refresh"
                    size: 16
                    color: Theme.accent
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: "Повторить"
                    font.pixelSize: Theme.smallBodySize
                    font.weight: Font.Medium
                    color: Theme.accent
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            background: Rectangle {
                radius: 3
                color: bannerRetry.hovered ? Theme.bannerHover : "transparent"
                FocusRing {
                    shown: bannerRetry.activeFocus && bannerRetry.focusReason !== Qt.MouseFocusReason
                }
            }
            onClicked: banner.sync.startRefresh()
        }
    }
}
