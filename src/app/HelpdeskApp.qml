import QtQuick
import QtQuick.Controls.Basic
import Kestrava.Help

// The root view: exactly one home screen, chosen by RootController, with pages pushed above it.
Item {
    id: root
    objectName: "helpdeskApp"

    readonly property alias navigator: navigator

    Component.onCompleted: {
        AppNavigator.stack = navigator
        RootController.rootShown()
    }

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
    Component {
        id: updateRequired
        UpdateRequiredScreen {
            minVersion: RootController.update.minVersion
            supportEmail: RootController.update.supportEmail
        }
    }
    Component {
        id: pairing
        PairingScreen {
            code: RootController.auth ? RootController.auth.code : ""
            serverUnreachable: RootController.auth ? RootController.auth.serverUnreachable : false
            keyRejected: RootController.auth ? RootController.auth.keyRejected : false
            onBuilt: if (RootController.auth) RootController.auth.pairingScreenBuilt()
            onFrameDrawn: if (RootController.auth) RootController.auth.pairingFrameDrawn()
        }
    }
    Component {
        id: disabled
        DisabledScreen {
            message: RootController.auth ? RootController.auth.disabledMessage : ""
        }
    }
    Component { id: chat; ChatScreen {} }
}
