import QtQuick

// Alt+1…Alt+9: the quick message at that place in the bar, without leaving the composer.
Item {
    id: keys

    property bool active: false

    signal sendRequested(int row)

    Shortcut { sequence: "Alt+1"; enabled: keys.active; onActivated: keys.sendRequested(0) }
    Shortcut { sequence: "Alt+2"; enabled: keys.active; onActivated: keys.sendRequested(1) }
    Shortcut { sequence: "Alt+3"; enabled: keys.active; onActivated: keys.sendRequested(2) }
    Shortcut { sequence: "Alt+4"; enabled: keys.active; onActivated: keys.sendRequested(3) }
    Shortcut { sequence: "Alt+5"; enabled: keys.active; onActivated: keys.sendRequested(4) }
    Shortcut { sequence: "Alt+6"; enabled: keys.active; onActivated: keys.sendRequested(5) }
    Shortcut { sequence: "Alt+7"; enabled: keys.active; onActivated: keys.sendRequested(6) }
    Shortcut { sequence: "Alt+8"; enabled: keys.active; onActivated: keys.sendRequested(7) }
    Shortcut { sequence: "Alt+9"; enabled: keys.active; onActivated: keys.sendRequested(8) }
}
