import QtQuick
import QtQuick.Controls.Basic

Page {
    objectName: "disabledScreen"
    background: Rectangle { color: Theme.background }
}
