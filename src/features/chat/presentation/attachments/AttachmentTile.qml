import QtQuick
import QtQuick.Controls.Basic
import Kestrava.Help

// One attachment inside a bubble, drawn by where it stands: gone, rejected, still uploading, or a
// picture, video or document on the server. It keeps no state: the feed redraws it with its row.
// Only the face in use shows; hidden faces decode no picture and ask the server for nothing.
Rectangle {
    id: tile
    objectName: "attachmentTile"

    // A feedAttachment of the feed.
    required property var attachment
    readonly property string face: attachment.tile
    readonly property bool hasLocalFile: ChatServices.files.localFileExists(attachment.localPath)
    readonly property bool localPicture: attachment.kind === "image" && hasLocalFile
    readonly property int padding: face === "image" || face === "video" ? 0 : 10
    readonly property Item shown: face === "deleted" ? goneFace
                                : face === "failed" ? rejectedFace
                                : face === "local" ? uploadFace
                                : face === "image" ? pictureFace
                                : face === "video" ? videoFace : documentFace

    // Read as one: kind, name, size and state.
    Accessible.role: face === "image" || face === "video" || face === "document" ? Accessible.Button
                                                                                : Accessible.StaticText
    Accessible.name: attachment.spokenText || ""

    width: Math.min(240, shown.width + 2 * padding)
    height: shown.height + 2 * padding
    radius: 10
    color: Theme.surface
    border.color: Theme.divider
    clip: true

    Text {
        id: goneFace
        objectName: "attachmentGone"
        Accessible.ignored: true
        x: tile.padding
        y: tile.padding
        visible: tile.face === "deleted"
        text: "Файла больше нет"
        textFormat: Text.PlainText
        font.pixelSize: Theme.smallBodySize
        color: Theme.text
    }

    Text {
        id: rejectedFace
        objectName: "attachmentRejected"
        Accessible.ignored: true
        x: tile.padding
        y: tile.padding
        width: Math.min(implicitWidth, 220)
        visible: tile.face === "failed"
        text: "«" + tile.attachment.name + "» не прошёл проверку"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.smallBodySize
        color: Theme.error
    }

    Column {
        id: uploadFace
        x: tile.padding
        y: tile.padding
        width: 220
        visible: tile.face === "local"
        spacing: 6

        Text {
            objectName: "attachmentCancel"
            Accessible.role: Accessible.Button
            Accessible.name: "Отменить загрузку"
            anchors.right: parent.right
            text: "✕ Отменить"
            textFormat: Text.PlainText
            font.pixelSize: Theme.scaled(12)
            color: Theme.accent

            TapHandler {
                onTapped: ChatServices.files.cancel(tile.attachment.id)
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
        }
        Image {
            objectName: "attachmentLocalPicture"
            visible: uploadFace.visible && tile.localPicture
            width: parent.width
            height: visible ? 140 : 0
            source: visible ? tile.attachment.localUrl : ""
            sourceSize.width: 220
            sourceSize.height: 140
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            clip: true
        }
        Text {
            objectName: "attachmentName"
            Accessible.ignored: true
            visible: !tile.localPicture
            width: parent.width
            text: tile.attachment.name
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.pixelSize: Theme.smallBodySize
            color: Theme.text
        }
        ProgressBar {
            objectName: "attachmentProgress"
            visible: uploadFace.visible
            width: parent.width
            indeterminate: tile.attachment.status !== "uploading"
            value: tile.attachment.progress / 100
        }
    }

    Item {
        id: pictureFace
        width: 220
        height: 160
        visible: tile.face === "image"

        Image {
            objectName: "attachmentPicture"
            anchors.fill: parent
            visible: pictureFace.visible && tile.hasLocalFile
            source: visible ? tile.attachment.localUrl : ""
            sourceSize.width: 220
            sourceSize.height: 160
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }
        ServerPicture {
            anchors.fill: parent
            visible: pictureFace.visible && !tile.hasLocalFile
            attachmentId: visible ? tile.attachment.id : ""
        }
        TapHandler {
            onTapped: AppNavigator.openImage(tile.attachment)
        }
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
    }

    Column {
        id: videoFace
        width: 220
        visible: tile.face === "video"

        Item {
            width: 220
            height: tile.attachment.hasPreview ? 160 : 100

            ServerPicture {
                anchors.fill: parent
                visible: videoFace.visible && tile.attachment.hasPreview
                attachmentId: visible ? tile.attachment.id : ""
            }
            GlyphIcon {
                objectName: "attachmentCamera"
                visible: !tile.attachment.hasPreview
                anchors.centerIn: parent
                name: "video"
                size: 32
            }
            TapHandler {
                onTapped: ChatServices.files.open(tile.attachment.id)
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
        }
        FileFooter {
            objectName: "attachmentVideoLine"
            width: 220
            text: "▶ " + tile.attachment.lengthText + " · " + tile.attachment.sizeText
            attachment: tile.attachment
        }
    }

    Item {
        id: documentFace
        x: tile.padding
        y: tile.padding
        width: 220
        height: Math.max(nameColumn.height, 26)
        visible: tile.face === "document"

        TapHandler {
            onTapped: ChatServices.files.open(tile.attachment.id)
        }
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
        GlyphIcon {
            id: documentIcon
            anchors.verticalCenter: parent.verticalCenter
            name: "file"
            size: 20
        }
        Column {
            id: nameColumn
            anchors.left: documentIcon.right
            anchors.leftMargin: 8
            anchors.right: documentSave.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter

            Text {
                objectName: "attachmentName"
                Accessible.ignored: true
                width: parent.width
                text: tile.attachment.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Theme.smallBodySize
                color: Theme.text
            }
            Text {
                objectName: "attachmentSize"
                Accessible.ignored: true
                text: tile.attachment.sizeText
                textFormat: Text.PlainText
                font.pixelSize: Theme.smallLabelSize
                color: Theme.secondaryText
            }
        }
        SaveButton {
            id: documentSave
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            attachment: tile.attachment
        }
    }
}
