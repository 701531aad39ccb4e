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

    // Chat surfaces and texts.
    readonly property color mineFill: Qt.rgba(accent.r, accent.g, accent.b, 0.08)
    readonly property color mineBorder: Qt.rgba(accent.r, accent.g, accent.b, 0.30)
    readonly property color neutral: "#f5f5f4"
    readonly property color errorContainer: "#fde7e4"
    readonly property color onErrorContainer: "#7f1d1d"
    readonly property color composerFill: "#fcfcfb"
    readonly property color placeholder: "#a8a29e"
    readonly property color ink: "#262626"
    readonly property color mutedInk: "#44403c"
    readonly property color iconInk: "#57534e"
    readonly property color disabledInk: "#b0b0ae"
    readonly property color faintIcon: "#9e9e9e"
    readonly property color disabledFill: "#bdbdbd"
    readonly property color outlineBorder: "#ebebea"
    readonly property color secondary: "#57534e"
    readonly property color panel: "#fafaf9"
    readonly property color versionGrey: "#6b6b6b"
    readonly property color resolved: "#15803d"
    readonly property color toast: "#323232"

    readonly property int bodySize: 14
    readonly property int smallBodySize: 13
    readonly property int smallLabelSize: 12
    readonly property int bubbleMaxWidth: 520
    readonly property int sidePanelWidth: 320

    readonly property int buttonRadius: 3
    readonly property int cardRadius: 4
    readonly property int titleSize: 17
    readonly property real headingSpacing: -0.2
}
