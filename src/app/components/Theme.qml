pragma Singleton

import QtQuick

// The one light theme: deep orange accent, grey secondary text, nearly square corners. Screens
// take every colour from here; the accent's shades derive from the one accent.
QtObject {
    readonly property color accent: "#d84315"
    readonly property color accentBright: Qt.lighter(accent, 1.3)
    readonly property color accentPressed: Qt.darker(accent, 1.15)
    // Text and icons on the accent, on the toast and on the dark notice bars.
    readonly property color accentInk: "#ffffff"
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
    readonly property color errorContainerInk: "#7f1d1d"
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

    // The image viewer: a black page with white content.
    readonly property color viewerBackground: "#000000"
    readonly property color viewerInk: "#ffffff"
    readonly property color viewerHover: Qt.rgba(1, 1, 1, 0.15)
    readonly property color viewerFaint: Qt.rgba(1, 1, 1, 0.6)
    readonly property color bannerHover: Qt.rgba(1, 1, 1, 0.5)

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
