import QtQuick
import QtQuick.Controls.Basic

Page {
    objectName: "pairingScreen"
    background: Rectangle { color: Theme.background }
}
