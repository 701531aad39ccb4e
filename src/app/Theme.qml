pragma Singleton

import QtQuick

// The one light theme: deep orange accent, grey secondary text, nearly square corners.
QtObject {
    readonly property color accent: "#d84315"
    readonly property color accentBright: "#ff6d00"
    readonly property color accentPressed: "#bf360c"
    readonly property color background: "#ffffff"
    readonly property color surface: "#f5f5f5"
    readonly property color divider: "#e0e0e0"
    readonly property color text: "#212121"
    readonly property color secondaryText: "#757575"
    readonly property color error: "#c62828"
    readonly property color warning: "#b26a00"

    readonly property int buttonRadius: 3
    readonly property int cardRadius: 4
    readonly property int titleSize: 17
    readonly property real headingSpacing: -0.2
}
