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

    // Each screen is loaded by its address when it is first chosen: naming the screens' types
    // here would compile all of them, the chat and its dialogs included, before the first frame.
    Loader {
        id: homeLoader
        objectName: "home"

        readonly property int screen: RootController.homeScreen
        onScreenChanged: show()
        Component.onCompleted: show()

        function show() {
            const auth = () => RootController.auth
            switch (screen) {
            case HomeScreen.UpdateRequired:
                setSource("UpdateRequiredScreen.qml", {
                    minVersion: Qt.binding(() => RootController.update.minVersion),
                    supportEmail: Qt.binding(() => RootController.update.supportEmail),
                    currentVersion: RootController.fullVersion
                })
                break
            case HomeScreen.StartupError:
                setSource("StartupError.qml")
                break
            case HomeScreen.Pairing:
                setSource("PairingScreen.qml", {
                    code: Qt.binding(() => auth() ? auth().code : ""),
                    serverUnreachable: Qt.binding(() => auth() ? auth().serverUnreachable : false),
                    keyRejected: Qt.binding(() => auth() ? auth().keyRejected : false)
                })
                break
            case HomeScreen.Disabled:
                setSource("DisabledScreen.qml", {
                    message: Qt.binding(() => auth() ? auth().disabledMessage : "")
                })
                break
            case HomeScreen.Chat:
                setSource("ChatScreen.qml")
                break
            default:
                setSource("Splash.qml")
            }
        }
    }

    Connections {
        target: RootController
        function onClosePushedPages() {
            AppNavigator.closeAll()
        }
    }
}
