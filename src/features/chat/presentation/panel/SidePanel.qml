import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrava.Help

// The right-hand column: which terminal this is and which version runs, the update the server
// offers, the diagnostics page, and the history of closed tickets.
Rectangle {
    id: panel
    objectName: "sidePanel"

    property ChatSessionFacts session: null
    property TicketListModel tickets: null

    // The search field on top opens the search view in the panel's place.
    signal searchRequested()
    // Esc anywhere in the panel hands the keyboard back to the conversation.
    signal leaveRequested()
    Keys.onEscapePressed: panel.leaveRequested()

    color: Theme.panel

    // The keyboard's ways through the chat, as the shortcuts button shows them.
    readonly property string shortcuts: "Клавиши чата:\n"
        + "Enter — отправить, Shift+Enter — новая строка\n"
        + "Alt+1…Alt+9 — быстрое сообщение по номеру\n"
        + "Ctrl+O — прикрепить файл, Ctrl+V — вставить снимок экрана\n"
        + "Ctrl+↑ — к сообщениям; ↑ и ↓ — по сообщениям\n"
        + "Enter на сообщении — открыть вложение\n"
        + "Menu или Shift+F10 — действия с сообщением\n"
        + "Esc — закрыть страницу или вернуться к полю ввода\n"
        + "Tab и Shift+Tab — по кнопкам"

    Rectangle {
        width: 1
        height: parent.height
        color: Theme.divider
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 1
        spacing: 0

        Rectangle {
            objectName: "panelSearch"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 12
            implicitHeight: 36
            radius: 3
            color: Theme.background
            border.color: searchHover.hovered ? Theme.accent : Theme.divider

            HoverHandler { id: searchHover; cursorShape: Qt.IBeamCursor }
            TapHandler { onTapped: panel.searchRequested() }
            GlyphIcon {
                x: 9
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 18
                color: Theme.faintIcon
            }
            Text {
                x: 34
                anchors.verticalCenter: parent.verticalCenter
                text: "Поиск по переписке  (Ctrl+F)"
                font.pixelSize: Theme.bodySize
                color: Theme.placeholder
            }
        }

        Column {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 12
            Layout.topMargin: 14
            Layout.bottomMargin: 12
            spacing: 2

            Text {
                objectName: "panelTerminal"
                width: parent.width
                text: panel.session ? panel.session.terminalLabel : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: Theme.titleSize
                font.weight: Font.Medium
                color: Theme.text
            }
            Text {
                objectName: "panelOrganization"
                width: parent.width
                visible: text !== ""
                text: panel.session ? panel.session.organizationName : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.smallBodySize
                color: Theme.text
            }
            Item { width: 1; height: 4 }
            RowLayout {
                width: parent.width
                spacing: 0

                Text {
                    objectName: "panelVersion"
                    Layout.fillWidth: true
                    text: "Версия " + (panel.session ? panel.session.version : "")
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Theme.smallLabelSize
                    color: Theme.versionGrey
                }
                AppUpdateButton {
                    visible: version !== ""
                    version: panel.session ? panel.session.updateVersion : ""
                }
                RoundIconButton {
                    objectName: "panelShortcuts"
                    iconName: "keyboard"
                    tooltip: panel.shortcuts
                    Accessible.name: "Сочетания клавиш"
                    Accessible.description: panel.shortcuts
                    onClicked: ToolTip.show(panel.shortcuts, 10000)
                }
                RoundIconButton {
                    objectName: "panelDiagnostics"
                    iconName: "tools"
                    tooltip: "Диагностика"
                    onClicked: AppNavigator.openDiagnostics()
                }
            }
            Text {
                objectName: "panelSendDiagnostics"
                text: "Отправить диагностику в поддержку"
                textFormat: Text.PlainText
                font.pixelSize: Theme.smallLabelSize
                font.underline: sendArea.containsMouse || activeFocus
                color: Theme.accent
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: AppNavigator.openDiagnostics(true)
                Keys.onReturnPressed: AppNavigator.openDiagnostics(true)
                Keys.onSpacePressed: AppNavigator.openDiagnostics(true)
                FocusRing {
                    shown: parent.activeFocus
                }

                MouseArea {
                    id: sendArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: AppNavigator.openDiagnostics(true)
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: Theme.divider
        }

        Text {
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 16
            Layout.bottomMargin: 8
            text: "История обращений"
            Accessible.role: Accessible.Heading
            Accessible.name: text
            font.pixelSize: Theme.bodySize
            font.weight: Font.DemiBold
            color: Theme.text
        }

        TicketHistoryList {
            Layout.fillWidth: true
            Layout.fillHeight: true
            tickets: panel.tickets
            onTicketOpened: ticket => AppNavigator.openTicket(ticket)
        }
    }
}
