import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrava.Help

// One closed ticket's conversation: what the store holds shows at once, the server's copy is
// asked for as the page opens, and "Загрузить снова" appears when that request failed.
Page {
    id: page
    objectName: "ticketThread"
    title: "Обращение №" + (ticket.number || "")

    // { id, number, subject, resolution } as the history handed it over.
    property var ticket: ({})
    // The message to open the conversation at (a search result), or none.
    property string anchorMessageId: ""

    // The page's controller: its feed and the request for the server's copy.
    readonly property TicketThreadController thread: TicketThreadController {
        ticketId: page.ticket.id || ""
    }

    background: Rectangle { color: Theme.background }
    Keys.onEscapePressed: AppNavigator.back()

    Component.onCompleted: if (anchorMessageId !== "") thread.feed.showAround(anchorMessageId)

    header: Rectangle {
        implicitHeight: Math.max(52, threadTitle.implicitHeight + 16)
        color: Theme.background

        RoundIconButton {
            id: back
            objectName: "threadBack"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            tooltip: "Назад (Esc)"
            Accessible.name: "Назад"
            onClicked: AppNavigator.back()
        }
        Text {
            id: threadTitle
            objectName: "threadTitle"
            Accessible.role: Accessible.Heading
            Accessible.name: text
            anchors.left: back.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: "Обращение №" + page.ticket.number
            font.pixelSize: Theme.titleSize
            font.weight: Font.DemiBold
            color: Theme.text
        }
        RoundIconButton {
            objectName: "threadReload"
            visible: page.thread.failed
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: "refresh"
            tooltip: "Загрузить снова"
            onClicked: page.thread.load()
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.divider
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "resolutionBar"
            visible: (page.ticket.resolution || "") !== ""
            Layout.fillWidth: true
            implicitHeight: visible ? resolutionRow.implicitHeight + 24 : 0
            color: Theme.background

            Row {
                id: resolutionRow
                x: 16
                y: 12
                width: parent.width - 32
                spacing: 10

                GlyphIcon {
                    name: "checkCircle"
                    size: 20
                    color: Theme.resolved
                }
                Column {
                    width: parent.width - 30
                    spacing: 4
                    Text {
                        width: parent.width
                        text: page.ticket.subject || "Без темы"
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: Theme.bodySize
                        font.weight: Font.DemiBold
                        color: Theme.text
                    }
                    Text {
                        objectName: "resolutionText"
                        width: parent.width
                        text: page.ticket.resolution || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.smallBodySize
                        color: Theme.ink
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.divider
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            MessageFeed {
                objectName: "threadFeed"
                onLeaveRequested: AppNavigator.back()
                anchors.fill: parent
                visible: count > 0
                model: page.thread.feed
                onScrolledNearOldest: distance => page.thread.scrolled(distance)
            }
            BusyIndicator {
                anchors.centerIn: parent
                running: page.thread.feed.count === 0 && page.thread.loading
                visible: running
            }
            Text {
                objectName: "threadEmpty"
                anchors.centerIn: parent
                visible: page.thread.feed.count === 0 && !page.thread.loading
                text: page.thread.failed ? "Не удалось загрузить переписку" : "Сообщений нет"
                font.pixelSize: Theme.smallBodySize
                color: Theme.secondaryText
            }
        }
    }
}
