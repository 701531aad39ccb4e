import QtQuick
import QtQuick.Controls.Basic

Page {
    objectName: "updateRequiredScreen"
    background: Rectangle { color: Theme.background }
}
