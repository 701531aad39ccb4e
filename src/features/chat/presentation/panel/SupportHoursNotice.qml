import QtQuick
import Kestrava.Help

// Outside the desk's working hours, the server's off-hours text across the chat column, exactly
// as sent; nothing otherwise.
Rectangle {
    id: notice
    objectName: "supportHoursNotice"

    property string text: ""
    property bool shown: false

    visible: shown && text !== ""
    implicitHeight: visible ? label.implicitHeight + 20 : 0
    color: Theme.secondary

    Text {
        id: label
        objectName: "supportHoursText"
        x: 16
        y: 10
        width: parent.width - 32
        text: notice.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Theme.smallBodySize
        color: Theme.noticeInk
    }
}
