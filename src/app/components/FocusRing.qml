import QtQuick

// The ring drawn around the control that holds the keyboard focus: an accent frame a little
// outside the control's edge (the gap keeps it visible around a control filled with the accent),
// so focus never shows as a change of text colour alone.
Rectangle {
    // Whether the control holds the keyboard focus: its `activeFocus`, for a control unless a
    // mouse press gave it (a clicked button shows no ring).
    property bool shown: false

    anchors.fill: parent
    anchors.margins: -2 * Theme.focusRingWidth
    visible: shown
    z: 100
    color: "transparent"
    radius: Theme.buttonRadius + 2 * Theme.focusRingWidth
    border.color: Theme.focusRing
    border.width: Theme.focusRingWidth
}
