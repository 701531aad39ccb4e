import QtQuick

// The ring drawn around the control that holds the keyboard focus: an accent frame just outside
// the control's edge, so focus never shows as a change of text colour alone.
Rectangle {
    // Whether the control holds the keyboard focus (a control's `visualFocus`, an item's
    // `activeFocus`).
    property bool shown: false

    anchors.fill: parent
    anchors.margins: -Theme.focusRingWidth
    visible: shown
    z: 100
    color: "transparent"
    radius: Theme.buttonRadius + Theme.focusRingWidth
    border.color: Theme.focusRing
    border.width: Theme.focusRingWidth
}
