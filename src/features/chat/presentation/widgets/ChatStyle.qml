pragma Singleton

import QtQuick

// Colours and sizes of the chat views, next to the application theme.
QtObject {
    readonly property color accent: "#c9460c"
    readonly property color mineFill: Qt.rgba(0xc9 / 255, 0x46 / 255, 0x0c / 255, 0.08)
    readonly property color mineBorder: Qt.rgba(0xc9 / 255, 0x46 / 255, 0x0c / 255, 0.30)
    readonly property color neutral: "#f5f5f4"
    readonly property color outline: "#757575"
    readonly property color error: "#c62828"
    readonly property color errorContainer: "#fde7e4"
    readonly property color composerFill: "#fcfcfb"
    readonly property color line: "#e0e0e0"

    readonly property int bodySize: 14
    readonly property int smallBodySize: 13
    readonly property int smallLabelSize: 12
    readonly property int bubbleMaxWidth: 520
    readonly property int sidePanelWidth: 320
}
