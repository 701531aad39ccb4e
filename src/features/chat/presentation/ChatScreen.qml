import QtQuick
import QtQuick.Controls.Basic

Page {
    objectName: "chatScreen"
    background: Rectangle { color: Theme.background }
}
