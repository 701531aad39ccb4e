pragma Singleton

import QtQuick
import Kestrava.Help

// The one theme: deep orange accent, grey secondary text, nearly square corners. Screens take
// every colour and text size from here; the accent's shades derive from the one accent. When the
// system asks for high contrast the same names hold a black palette with white text and a yellow
// accent, and every text size follows the system's text scale. Each text colour meets 4.5:1 on
// each background it is drawn on (tests/app/tst_theme_contrast.cpp holds the pairs).
QtObject {
    readonly property bool highContrast: DisplaySettings.highContrast
    readonly property real textScale: DisplaySettings.textScale

    readonly property color accent: highContrast ? "#ffff00" : "#bf3b11"
    readonly property color accentBright: highContrast ? "#ffff80" : Qt.lighter(accent, 1.3)
    readonly property color accentPressed: highContrast ? "#c8c800" : Qt.darker(accent, 1.15)
    // Text and icons on the accent.
    readonly property color accentInk: highContrast ? "#000000" : "#ffffff"
    // Text on the toast and on the dark notice bars.
    readonly property color noticeInk: "#ffffff"
    readonly property color background: highContrast ? "#000000" : "#ffffff"
    readonly property color surface: highContrast ? "#000000" : "#f5f5f5"
    readonly property color divider: highContrast ? "#ffffff" : "#e0e0e0"
    readonly property color text: highContrast ? "#ffffff" : "#212121"
    readonly property color secondaryText: highContrast ? "#ffffff" : "#666666"
    readonly property color error: highContrast ? "#ff8080" : "#c62828"
    readonly property color warning: highContrast ? "#ffd080" : "#9a5b00"
    // Web links inside messages.
    readonly property color link: highContrast ? "#ffff00" : "#1a4fb5"

    // Chat surfaces and texts.
    readonly property color mineFill: highContrast ? "#00264d"
                                                   : Qt.rgba(accent.r, accent.g, accent.b, 0.08)
    readonly property color mineBorder: highContrast ? "#ffffff"
                                                     : Qt.rgba(accent.r, accent.g, accent.b, 0.30)
    readonly property color neutral: highContrast ? "#000000" : "#f5f5f4"
    readonly property color errorContainer: highContrast ? "#000000" : "#fde7e4"
    readonly property color errorContainerInk: highContrast ? "#ff8080" : "#7f1d1d"
    readonly property color composerFill: highContrast ? "#000000" : "#fcfcfb"
    readonly property color placeholder: highContrast ? "#d0d0d0" : "#737373"
    readonly property color ink: highContrast ? "#ffffff" : "#262626"
    readonly property color mutedInk: highContrast ? "#ffffff" : "#44403c"
    readonly property color iconInk: highContrast ? "#ffffff" : "#57534e"
    readonly property color disabledInk: highContrast ? "#8cff8c" : "#b0b0ae"
    readonly property color faintIcon: highContrast ? "#ffffff" : "#8a8a8a"
    readonly property color disabledFill: highContrast ? "#404040" : "#bdbdbd"
    readonly property color outlineBorder: highContrast ? "#ffffff" : "#ebebea"
    readonly property color secondary: highContrast ? "#000000" : "#57534e"
    readonly property color panel: highContrast ? "#000000" : "#fafaf9"
    readonly property color versionGrey: highContrast ? "#ffffff" : "#666666"
    readonly property color resolved: highContrast ? "#8cff8c" : "#15803d"
    readonly property color toast: highContrast ? "#000000" : "#323232"
    // In high contrast a dark bar or toast on the dark page needs an edge to be seen.
    readonly property color toastBorder: highContrast ? "#ffffff" : "transparent"
    // The ring around the control that holds the keyboard focus: never a colour change alone.
    readonly property color focusRing: accent
    readonly property int focusRingWidth: 2

    // The image viewer: a black page with white content.
    readonly property color viewerBackground: "#000000"
    readonly property color viewerInk: "#ffffff"
    readonly property color viewerHover: Qt.rgba(1, 1, 1, 0.15)
    readonly property color viewerFaint: Qt.rgba(1, 1, 1, 0.6)
    readonly property color bannerHover: Qt.rgba(1, 1, 1, 0.5)

    // Text sizes in pixels at the normal text scale; `scaled` gives the one to draw.
    function scaled(size) {
        return Math.round(size * textScale)
    }
    readonly property int bodySize: scaled(14)
    readonly property int smallBodySize: scaled(13)
    readonly property int smallLabelSize: scaled(12)
    readonly property int titleSize: scaled(17)
    readonly property int largeTitleSize: scaled(20)
    readonly property int codeSize: scaled(44)
    // Bubbles and the side panel widen with the text, within what the window leaves.
    readonly property int bubbleMaxWidth: Math.round(520 * Math.min(textScale, 1.5))
    readonly property int sidePanelWidth: Math.round(320 * Math.min(textScale, 1.25))

    readonly property int buttonRadius: 3
    readonly property int cardRadius: 4
    readonly property real headingSpacing: -0.2
}
