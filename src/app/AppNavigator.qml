pragma Singleton

import QtQuick
import QtQuick.Controls.Basic

// The process-wide handle on the root navigator: views anywhere push pages on it, and the root
// view sets it once when it starts.
QtObject {
    property StackView stack: null

    readonly property Component diagnostics: Component {
        DiagnosticsScreen {}
    }

    function openDiagnostics() {
        if (stack)
            stack.push(diagnostics)
    }

    function back() {
        if (stack && stack.depth > 1)
            stack.pop()
    }
}
