import QtQuick
import QtQuick.Controls.Basic
import Kestrava.Help

// A picture held by the server: a spinner while its address and bytes come, a broken-picture
// icon if they do not, else the picture decoded at the size it is shown, cropped to fill.
Item {
    id: view
    objectName: "serverPicture"

    property alias attachmentId: remote.attachmentId
    property alias preview: remote.preview
    readonly property int status: remote.status

    RemotePicture {
        id: remote
    }

    Image {
        id: picture
        objectName: "serverPictureImage"
        anchors.fill: parent
        source: remote.source
        sourceSize.width: view.width
        sourceSize.height: view.height
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
    BusyIndicator {
        objectName: "serverPictureSpinner"
        anchors.centerIn: parent
        width: 28
        height: 28
        running: remote.status === RemotePicture.Loading
                 || (remote.status === RemotePicture.Ready && picture.status === Image.Loading)
        visible: running
    }
    GlyphIcon {
        objectName: "serverPictureBroken"
        anchors.centerIn: parent
        visible: remote.status === RemotePicture.Failed || picture.status === Image.Error
        name: "brokenImage"
        size: 32
    }
}
