import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Kestrava.Help

// The picture of the screen before it goes to support, over the whole window: drag to black
// out, ✕ (or select and Delete) to take a mark back, Ctrl+Z to undo, an optional crop, then
// "Прикрепить" (Enter) or "Отмена" (Esc). What is black here is black in the file sent.
Popup {
    id: popup
    objectName: "captureEditor"

    property CaptureEditor editor: null
    // Dragging draws a mark, or, while this is on, the part of the picture to keep.
    property bool cropping: false

    signal attachRequested()
    signal cancelRequested()

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    visible: editor !== null
    onVisibleChanged: {
        cropping = false
        if (visible)
            keys.forceActiveFocus()
    }

    background: Rectangle { color: Theme.surface }

    FocusScope {
        id: keys
        anchors.fill: parent
        focus: true

        Keys.onPressed: event => {
            if (!popup.editor)
                return
            const control = event.modifiers & Qt.ControlModifier
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                popup.attachRequested()
            } else if (event.key === Qt.Key_Escape) {
                if (popup.cropping)
                    popup.cropping = false
                else
                    popup.cancelRequested()
            } else if (control && event.key === Qt.Key_Z) {
                popup.editor.undo()
            } else if (event.key === Qt.Key_Delete || event.key === Qt.Key_Backspace) {
                popup.editor.removeSelected()
            } else {
                return
            }
            event.accepted = true
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // The bar: what to do, the tools, and the two ways out.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 56
                color: Theme.background

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 12
                    spacing: 8

                    Column {
                        Layout.fillWidth: true
                        spacing: 1
                        Text {
                            text: "Снимок экрана"
                            font.pixelSize: Theme.titleSize
                            font.weight: Font.Medium
                            font.letterSpacing: Theme.headingSpacing
                            color: Theme.text
                        }
                        Text {
                            objectName: "captureHint"
                            width: parent.width
                            elide: Text.ElideRight
                            text: popup.cropping
                                  ? "Выделите мышью, какую часть снимка оставить"
                                  : "Выделите мышью, что закрасить: в файле это будет чёрным"
                            font.pixelSize: Theme.smallBodySize
                            color: Theme.secondaryText
                        }
                    }

                    Button {
                        objectName: "cropButton"
                        text: popup.cropping ? "Готово" : "Обрезать"
                        flat: true
                        font.pixelSize: Theme.bodySize
                        onClicked: popup.cropping = !popup.cropping
                    }
                    Button {
                        objectName: "uncropButton"
                        visible: popup.editor !== null && popup.editor.cropped
                        text: "Весь экран"
                        flat: true
                        font.pixelSize: Theme.bodySize
                        onClicked: popup.editor.clearCrop()
                    }
                    RoundIconButton {
                        objectName: "undoButton"
                        iconName: "undo"
                        tooltip: "Отменить последнее (Ctrl+Z)"
                        enabled: popup.editor !== null && popup.editor.canUndo
                        onClicked: popup.editor.undo()
                    }
                    Button {
                        objectName: "cancelCaptureButton"
                        text: "Отмена"
                        flat: true
                        font.pixelSize: Theme.bodySize
                        onClicked: popup.cancelRequested()
                    }
                    AccentButton {
                        objectName: "attachCaptureButton"
                        text: "Прикрепить"
                        onClicked: popup.attachRequested()
                    }
                }

                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.divider
                }
            }

            // What the search for private data has come to.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 8
                spacing: 8

                BusyIndicator {
                    objectName: "searchSpinner"
                    visible: popup.editor !== null && popup.editor.searching
                    running: visible
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                }
                Text {
                    objectName: "searchNote"
                    Layout.fillWidth: true
                    text: popup.editor ? popup.editor.searchNote : ""
                    elide: Text.ElideRight
                    font.pixelSize: Theme.smallBodySize
                    color: Theme.mutedInk
                }
            }

            Item {
                id: area
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.margins: 12

                readonly property size picture: popup.editor ? popup.editor.pictureSize
                                                             : Qt.size(1, 1)
                // The picture scaled to fit, never enlarged: one view unit per picture pixel at most.
                readonly property real scale: Math.min(1, width / Math.max(1, picture.width),
                                                       height / Math.max(1, picture.height))

                Item {
                    id: frame
                    objectName: "captureFrame"
                    // For the marks, which reach their frame as their parent.
                    readonly property real viewScale: area.scale
                    readonly property CaptureEditor editor: popup.editor
                    width: Math.round(area.picture.width * area.scale)
                    height: Math.round(area.picture.height * area.scale)
                    anchors.centerIn: parent

                    CapturePicture {
                        objectName: "capturePicture"
                        anchors.fill: parent
                        editor: popup.editor
                    }

                    MouseArea {
                        id: drawing
                        objectName: "captureCanvas"
                        anchors.fill: parent
                        cursorShape: Qt.CrossCursor
                        property point from
                        property rect dragged: Qt.rect(0, 0, 0, 0)
                        property bool moved: false

                        function toPicture(x, y) {
                            return Qt.point(Math.max(0, Math.min(frame.width, x)) / area.scale,
                                            Math.max(0, Math.min(frame.height, y)) / area.scale)
                        }
                        onPressed: mouse => {
                            from = Qt.point(mouse.x, mouse.y)
                            dragged = Qt.rect(mouse.x, mouse.y, 0, 0)
                            moved = false
                            keys.forceActiveFocus()
                        }
                        onPositionChanged: mouse => {
                            const x = Math.max(0, Math.min(frame.width, mouse.x))
                            const y = Math.max(0, Math.min(frame.height, mouse.y))
                            dragged = Qt.rect(Math.min(from.x, x), Math.min(from.y, y),
                                              Math.abs(x - from.x), Math.abs(y - from.y))
                            moved = moved || dragged.width > 3 || dragged.height > 3
                        }
                        onReleased: mouse => {
                            if (!popup.editor)
                                return
                            if (!moved) {
                                popup.editor.select(popup.editor.markAt(toPicture(mouse.x, mouse.y)))
                            } else {
                                const start = toPicture(dragged.x, dragged.y)
                                const end = toPicture(dragged.x + dragged.width,
                                                      dragged.y + dragged.height)
                                const rect = Qt.rect(start.x, start.y, end.x - start.x,
                                                     end.y - start.y)
                                if (popup.cropping)
                                    popup.editor.setCrop(rect)
                                else
                                    popup.editor.addMark(rect)
                            }
                            dragged = Qt.rect(0, 0, 0, 0)
                            moved = false
                        }
                    }

                    // Outside the crop the picture is dimmed: that part will not be sent.
                    Item {
                        id: shade
                        anchors.fill: parent
                        visible: popup.editor !== null && popup.editor.cropped
                        readonly property rect kept: popup.editor
                            ? Qt.rect(popup.editor.crop.x * area.scale,
                                      popup.editor.crop.y * area.scale,
                                      popup.editor.crop.width * area.scale,
                                      popup.editor.crop.height * area.scale)
                            : Qt.rect(0, 0, 0, 0)
                        readonly property color dim: Qt.rgba(0.1, 0.1, 0.1, 0.65)

                        Rectangle {
                            width: parent.width
                            height: shade.kept.y
                            color: shade.dim
                        }
                        Rectangle {
                            y: shade.kept.y + shade.kept.height
                            width: parent.width
                            height: parent.height - y
                            color: shade.dim
                        }
                        Rectangle {
                            y: shade.kept.y
                            width: shade.kept.x
                            height: shade.kept.height
                            color: shade.dim
                        }
                        Rectangle {
                            x: shade.kept.x + shade.kept.width
                            y: shade.kept.y
                            width: parent.width - x
                            height: shade.kept.height
                            color: shade.dim
                        }
                    }
                    Rectangle {
                        objectName: "cropFrame"
                        visible: popup.editor !== null && popup.editor.cropped
                        x: popup.editor ? popup.editor.crop.x * area.scale : 0
                        y: popup.editor ? popup.editor.crop.y * area.scale : 0
                        width: popup.editor ? popup.editor.crop.width * area.scale : 0
                        height: popup.editor ? popup.editor.crop.height * area.scale : 0
                        color: "transparent"
                        border.width: 2
                        border.color: Theme.accentInk
                    }

                    Repeater {
                        objectName: "marks"
                        model: popup.editor ? popup.editor.marks : null
                        delegate: CaptureMark {
                            required property int markX
                            required property int markY
                            required property int markWidth
                            required property int markHeight
                            readonly property var host: parent
                            x: markX * host.viewScale
                            y: markY * host.viewScale
                            width: Math.max(2, markWidth * host.viewScale)
                            height: Math.max(2, markHeight * host.viewScale)
                            selected: host.editor !== null && host.editor.selectedMark === markId
                            onRemoveRequested: host.editor.removeMark(markId)
                        }
                    }

                    // The rectangle being dragged.
                    Rectangle {
                        visible: drawing.moved
                        x: drawing.dragged.x
                        y: drawing.dragged.y
                        width: drawing.dragged.width
                        height: drawing.dragged.height
                        color: popup.cropping ? "transparent" : Qt.rgba(0, 0, 0, 0.7)
                        border.width: 2
                        border.color: popup.cropping ? Theme.accentInk : Theme.accent
                    }
                }
            }

            // The other screens, to switch to one of them.
            Row {
                objectName: "screenThumbnails"
                readonly property CaptureEditor editor: popup.editor
                visible: editor !== null && editor.screenCount > 1
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 12
                spacing: 12

                Repeater {
                    model: parent.editor ? parent.editor.screenCount : 0
                    delegate: AbstractButton {
                        id: thumbnail
                        required property int index
                        readonly property var row: parent
                        objectName: "screenThumbnail"
                        readonly property bool current: row.editor !== null
                                                        && row.editor.currentScreen === index
                        width: 160
                        height: 110
                        hoverEnabled: true
                        onClicked: row.editor.showScreen(index)
                        contentItem: Column {
                            spacing: 4
                            Rectangle {
                                width: 160
                                height: 90
                                color: "#000000"
                                border.width: thumbnail.current ? 3 : 1
                                border.color: thumbnail.current ? Theme.accent : Theme.divider
                                CapturePicture {
                                    anchors.fill: parent
                                    anchors.margins: parent.border.width
                                    editor: thumbnail.row.editor
                                    screen: thumbnail.index
                                }
                            }
                            Text {
                                width: 160
                                horizontalAlignment: Text.AlignHCenter
                                text: "Экран " + (thumbnail.index + 1)
                                font.pixelSize: Theme.smallLabelSize
                                color: thumbnail.current ? Theme.accent : Theme.secondaryText
                            }
                        }
                    }
                }
            }
        }
    }
}
