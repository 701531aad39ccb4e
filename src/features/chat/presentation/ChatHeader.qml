import QtQuick
import QtQuick.Controls.Basic
import Kestrava.Help

// The chat's title bar: the heading, the offline cloud and the refresh button.
Rectangle {
    id: header
    objectName: "chatHeader"

    property ChatController sync: null
    property bool offline: false

    implicitHeight: 52
    color: Theme.background

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.divider
    }

    Text {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        text: "Поддержка"
        font.pixelSize: Theme.titleSize
        font.weight: Font.DemiBold
        font.letterSpacing: Theme.headingSpacing
        color: Theme.text
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Item {
            id: offlineCloud
            objectName: "offlineCloud"
            visible: header.offline
            width: 36
            height: 36
            anchors.verticalCenter: parent.verticalCenter

            CloudOffIcon {
                anchors.centerIn: parent
                size: 22
                color: Theme.faintIcon
            }
            HoverHandler { id: cloudHover }
            ToolTip.visible: cloudHover.hovered
            ToolTip.text: "Нет связи с сервером — обновится при восстановлении"
        }

        RoundIconButton {
            objectName: "refreshButton"
            iconName: "refresh"
            tooltip: "Обновить"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: if (header.sync) header.sync.startRefresh()
        }
    }
}
