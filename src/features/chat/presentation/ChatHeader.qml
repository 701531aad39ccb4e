import QtQuick
import QtQuick.Controls.Basic
import Kestrava.Help

// The chat's title bar: the heading, the offline cloud and the refresh button.
Rectangle {
    id: header
    objectName: "chatHeader"

    property ChatController sync: null
    property bool offline: false
    property bool panelShown: true

    signal panelToggled()

    implicitHeight: Math.max(52, title.implicitHeight + 16)
    color: Theme.background

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.divider
    }

    Text {
        id: title
        x: 16
        Accessible.role: Accessible.Heading
        Accessible.name: text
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

            Accessible.role: Accessible.StaticText
            Accessible.name: "Нет связи с сервером"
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

        RoundIconButton {
            objectName: "panelToggle"
            iconName: "panel"
            tooltip: header.panelShown ? "Скрыть боковую панель" : "Показать боковую панель"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: header.panelToggled()
        }
    }
}
