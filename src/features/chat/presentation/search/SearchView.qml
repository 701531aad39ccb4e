import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Kestrava.Help

// The search over the stored conversation, in place of the side panel: the field on top, the
// results newest first below it while the cashier types. Up and Down move through them, Enter
// opens one in the feed, Esc closes the view.
Rectangle {
    id: view
    objectName: "searchView"

    property SearchController search: null

    // Esc, or the close button: the screen gives the keyboard back to the composer.
    signal closeRequested()

    color: Theme.panel

    function begin() {
        field.forceActiveFocus()
        field.selectAll()
    }

    function openCurrent() {
        if (results.currentIndex >= 0)
            view.search.open(results.currentIndex)
    }

    Rectangle {
        width: 1
        height: parent.height
        color: Theme.divider
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 1
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 4

            TextField {
                id: field
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: "Поиск по переписке"
                font.pixelSize: Theme.bodySize
                leftPadding: 34
                text: view.search ? view.search.query : ""
                onTextEdited: view.search.query = text
                background: Rectangle {
                    radius: 3
                    color: Theme.background
                    border.color: field.activeFocus ? Theme.accent : Theme.divider
                }
                GlyphIcon {
                    x: 9
                    anchors.verticalCenter: parent.verticalCenter
                    name: "search"
                    size: 18
                    color: Theme.faintIcon
                }
                Keys.onUpPressed: results.decrementCurrentIndex()
                Keys.onDownPressed: results.incrementCurrentIndex()
                Keys.onReturnPressed: view.openCurrent()
                Keys.onEnterPressed: view.openCurrent()
                Keys.onEscapePressed: view.closeRequested()
            }
            RoundIconButton {
                objectName: "searchClose"
                iconName: "close"
                tooltip: "Закрыть поиск"
                onClicked: view.closeRequested()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: Theme.divider
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: results
                objectName: "searchResults"

                signal resultClicked(int row)

                anchors.fill: parent
                clip: true
                model: view.search ? view.search.results : null
                currentIndex: count > 0 ? 0 : -1
                // Each new answer starts again from its newest result.
                Connections {
                    target: view.search
                    function onStateChanged() {
                        if (view.search && !view.search.searching)
                            results.currentIndex = results.count > 0 ? 0 : -1
                    }
                }
                highlightMoveDuration: 0
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                onResultClicked: row => {
                    currentIndex = row
                    view.openCurrent()
                }

                delegate: SearchResultLine {
                    readonly property var list: ListView.view
                    width: list.width
                    current: ListView.isCurrentItem
                    onClicked: list.resultClicked(index)
                }
            }

            Text {
                objectName: "nothingFound"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 32
                visible: view.search && view.search.nothingFound && !view.search.searching
                         && results.count === 0
                text: "Ничего не найдено"
                font.pixelSize: Theme.bodySize
                color: Theme.secondaryText
            }
            Text {
                objectName: "searchHint"
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width - 48
                y: 32
                visible: view.search && view.search.query.trim() === ""
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Введите слово или начало слова; фразу можно взять в кавычки"
                font.pixelSize: Theme.smallBodySize
                color: Theme.secondaryText
            }
        }

        // The search covers what is stored; older history the server still holds is one click away.
        Column {
            Layout.fillWidth: true
            visible: view.search && view.search.notAllStored && view.search.query.trim() !== ""
            topPadding: 10
            bottomPadding: 12
            spacing: 6

            Rectangle {
                width: parent.width
                height: 1
                color: Theme.divider
            }
            Text {
                objectName: "notStoredLine"
                x: 16
                width: parent.width - 32
                text: "Искали в сохранённой переписке; более старые сообщения ещё не загружены."
                wrapMode: Text.Wrap
                font.pixelSize: Theme.smallBodySize
                color: Theme.secondaryText
            }
            Button {
                objectName: "loadOlderButton"
                x: 8
                flat: true
                enabled: view.search && !view.search.loadingOlder
                text: view.search && view.search.loadingOlder ? "Загружаем…"
                                                             : "Загрузить старые и искать снова"
                font.pixelSize: Theme.smallBodySize
                palette.buttonText: Theme.accent
                onClicked: view.search.loadOlderAndSearch()
            }
        }
    }
}
