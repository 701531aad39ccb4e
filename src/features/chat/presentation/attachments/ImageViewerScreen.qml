import QtQuick
import QtQuick.Controls.Basic
import Kestrava.Help

// A picture over the whole window: black page, its name and a save action above, drag, pinch and
// wheel to zoom within 1–8 times, double tap for 2.5 times at the tapped point and back. A picture
// on this computer is shown from its file without asking the server.
Page {
    id: viewer
    objectName: "imageViewer"
    title: "Просмотр картинки " + (attachment.name || "")

    // A feedAttachment of the feed.
    property var attachment: ({})
    readonly property bool local: ChatServices.files.localFileExists(attachment.localPath || "")

    // One transformation for every gesture: a point q of the picture shows at zoom * q + shift.
    property real zoom: 1
    property point shift: Qt.point(0, 0)
    readonly property real minZoom: 1
    readonly property real maxZoom: 8

    // Scales by `factor` about `at` (view coordinates), held within the limits; back at 1 the
    // picture sits where it started.
    function zoomAbout(factor, at) {
        const next = Math.max(minZoom, Math.min(maxZoom, zoom * factor))
        if (next <= minZoom) {
            zoom = minZoom
            shift = Qt.point(0, 0)
            return
        }
        const k = next / zoom
        shift = Qt.point(at.x - (at.x - shift.x) * k, at.y - (at.y - shift.y) * k)
        zoom = next
    }
    function toggleZoom(at) {
        if (zoom > 1.01) {
            zoom = 1
            shift = Qt.point(0, 0)
        } else {
            zoom = 2.5
            shift = Qt.point(-1.5 * at.x, -1.5 * at.y)
        }
    }

    background: Rectangle { color: Theme.viewerBackground }
    Accessible.role: Accessible.Pane
    Accessible.name: "Просмотр картинки " + (attachment.name || "")
    Keys.onEscapePressed: AppNavigator.back()
    // Plus and minus zoom about the middle, 0 shows the whole picture again.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Plus || event.key === Qt.Key_Equal)
            zoomAbout(1.25, Qt.point(area.width / 2, area.height / 2))
        else if (event.key === Qt.Key_Minus)
            zoomAbout(0.8, Qt.point(area.width / 2, area.height / 2))
        else if (event.key === Qt.Key_0)
            zoomAbout(0, Qt.point(0, 0))
        else
            return
        event.accepted = true
    }

    header: Rectangle {
        implicitHeight: 52
        color: Theme.viewerBackground

        RoundIconButton {
            id: back
            objectName: "viewerBack"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: "close"
            iconColor: Theme.viewerInk
            hoverFill: Theme.viewerHover
            tooltip: "Закрыть (Esc)"
            Accessible.name: "Закрыть"
            onClicked: AppNavigator.back()
        }
        Text {
            objectName: "viewerTitle"
            Accessible.ignored: true
            anchors.left: back.right
            anchors.leftMargin: 8
            anchors.right: save.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: viewer.attachment.name || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: Theme.scaled(14)
            color: Theme.viewerInk
        }
        RoundIconButton {
            id: save
            objectName: "viewerSave"
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            iconName: "download"
            iconColor: Theme.viewerInk
            hoverFill: Theme.viewerHover
            tooltip: "Сохранить"
            onClicked: saveDialog.ask()
        }
    }

    Item {
        id: area
        objectName: "viewerArea"
        anchors.fill: parent
        clip: true

        RemotePicture {
            id: remote
            preview: false
            bytes: viewer.attachment.bytes || 0
            attachmentId: viewer.local ? "" : (viewer.attachment.id || "")
        }

        Item {
            id: stage
            width: area.width
            height: area.height
            transform: [
                Scale { xScale: viewer.zoom; yScale: viewer.zoom },
                Translate { x: viewer.shift.x; y: viewer.shift.y }
            ]

            Image {
                id: picture
                objectName: "viewerPicture"
                Accessible.role: Accessible.Graphic
                Accessible.name: viewer.attachment.name || "Картинка"
                anchors.fill: parent
                source: viewer.local ? viewer.attachment.localUrl : remote.source
                // Decoded at the window's size (twice, so a zoomed picture stays sharp enough).
                sourceSize.width: area.width * 2
                sourceSize.height: area.height * 2
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }
        }

        BusyIndicator {
            anchors.centerIn: parent
            running: remote.status === RemotePicture.Loading || picture.status === Image.Loading
            visible: running
        }
        GlyphIcon {
            objectName: "viewerBroken"
            anchors.centerIn: parent
            visible: remote.status === RemotePicture.Failed || picture.status === Image.Error
            name: "brokenImage"
            size: 48
            color: Theme.viewerFaint
        }

        WheelHandler {
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
            onWheel: event => viewer.zoomAbout(Math.exp(event.angleDelta.y / 200),
                                               Qt.point(event.x, event.y))
        }
        PinchHandler {
            id: pinch
            target: null
            property real startZoom: 1
            onActiveChanged: startZoom = viewer.zoom
            onActiveScaleChanged: viewer.zoomAbout(startZoom * activeScale / viewer.zoom, centroid.position)
        }
        DragHandler {
            target: null
            enabled: viewer.zoom > 1
            property point last: Qt.point(0, 0)
            onActiveChanged: last = Qt.point(0, 0)
            onTranslationChanged: {
                viewer.shift = Qt.point(viewer.shift.x + translation.x - last.x,
                                        viewer.shift.y + translation.y - last.y)
                last = translation
            }
        }
        TapHandler {
            onDoubleTapped: (eventPoint) => viewer.toggleZoom(eventPoint.position)
        }
    }

    Text {
        objectName: "viewerNotice"
        visible: ChatServices.files.notice !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        text: ChatServices.files.notice
        color: Theme.viewerInk
        font.pixelSize: Theme.smallBodySize
    }
    SaveProgress {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 80
    }

    // Loaded by its address on first use, so opening the viewer does not load the dialogs' module.
    Loader {
        id: saveDialog
        // Untyped, as the dialog's type is named nowhere in this file.
        readonly property var dialog: item
        function ask() {
            if (!item)
                setSource("SaveDialog.qml", {
                    parentWindow: Qt.binding(() => viewer.Window.window),
                    attachment: Qt.binding(() => viewer.attachment)
                })
            dialog.ask()
        }
    }
}
