import QtQuick
import Kestrava.Help

// A short message at the bottom of the screen (a few seconds; its owner clears the text).
Rectangle {
    id: toast
    objectName: "notice"

    property string text: ""

    visible: text !== ""
    width: noticeText.implicitWidth + 32
    height: noticeText.implicitHeight + 20
    radius: 4
    color: Theme.toast

    Text {
        id: noticeText
        anchors.centerIn: parent
        text: toast.text
        textFormat: Text.PlainText
        font.pixelSize: Theme.smallBodySize
        color: Theme.noticeInk
    }
}
