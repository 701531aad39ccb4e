pragma Singleton

import QtQuick
import QtQuick.Controls.Basic

// The process-wide handle on the root navigator: views anywhere push pages on it, and the root
// view sets it once when it starts.
QtObject {
    property StackView stack: null

    // By address: the diagnostics page uses the stack it is pushed on, and naming its type here
    // would make the two files depend on each other.
    function openDiagnostics() {
        if (stack)
            stack.push(Qt.resolvedUrl("DiagnosticsScreen.qml"))
    }

    function back() {
        if (stack && stack.depth > 1)
            stack.pop()
    }
}
