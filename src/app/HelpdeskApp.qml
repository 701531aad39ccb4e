import QtQuick
import QtQuick.Controls.Basic
import Kestrava.Help

// The root view: exactly one home screen, chosen by RootController, with pages pushed above it.
Item {
    id: root
    objectName: "helpdeskApp"

    readonly property alias navigator: navigator

    Component.onCompleted: RootController.rootShown()

    StackView {
        id: navigator
        objectName: "navigator"
        anchors.fill: parent
        initialItem: homeLoader
    }

    Loader {
        id: homeLoader
        objectName: "home"
        sourceComponent: {
            switch (RootController.homeScreen) {
            case HomeScreen.UpdateRequired: return updateRequired
            case HomeScreen.StartupError: return startupError
            case HomeScreen.Pairing: return pairing
            case HomeScreen.Disabled: return disabled
            case HomeScreen.Chat: return chat
            default: return splash
            }
        }
    }

    Connections {
        target: RootController
        function onClosePushedPages() {
            if (navigator.depth > 1)
                navigator.pop(null)
        }
    }

    Component { id: splash; Splash {} }
    Component { id: startupError; StartupError {} }
    Component { id: updateRequired; UpdateRequiredScreen {} }
    Component { id: pairing; PairingScreen {} }
    Component { id: disabled; DisabledScreen {} }
    Component { id: chat; ChatScreen {} }
}
