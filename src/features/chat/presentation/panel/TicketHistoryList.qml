import QtQuick
import QtQuick.Controls.Basic
import Kestrava.Help

// The closed tickets of this terminal, most recent first: a spinner until the store answers, a
// hint when it failed or there is nothing closed yet.
Item {
    id: history
    objectName: "ticketHistory"

    // The chat's TicketListModel.
    property var tickets: null
    readonly property var closed: tickets ? tickets.closedTickets : null

    signal ticketOpened(var ticket)

    BusyIndicator {
        anchors.centerIn: parent
        running: history.tickets !== null && !history.tickets.loaded && !history.tickets.failed
        visible: running
    }

    Text {
        objectName: "historyHint"
        x: 20
        y: 20
        width: parent.width - 40
        visible: text !== ""
        text: !history.tickets ? ""
              : history.tickets.failed ? "Не удалось загрузить историю"
              : history.tickets.loaded && list.count === 0 ? "Закрытых обращений пока нет" : ""
        wrapMode: Text.Wrap
        font.pixelSize: Theme.smallBodySize
        color: Theme.secondaryText
    }

    ListView {
        id: list
        objectName: "historyList"
        anchors.fill: parent
        visible: history.tickets !== null && !history.tickets.failed
        clip: true
        model: history.closed

        signal opened(var ticket)
        onOpened: ticket => history.ticketOpened(ticket)

        delegate: TicketTile {
            readonly property var list: ListView.view
            width: list.width
            onOpened: list.opened({ id: ticketId, number: number, subject: subject,
                                    resolution: resolution })
        }
        ScrollBar.vertical: ScrollBar {}
    }
}
