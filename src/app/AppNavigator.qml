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

    readonly property Component imageViewer: Component {
        ImageViewerScreen {}
    }

    // Shows a picture attachment (the feed's map) over the whole window.
    function openImage(attachment) {
        if (stack)
            stack.push(imageViewer, { attachment: attachment })
    }

    readonly property Component ticketThread: Component {
        TicketThreadScreen {}
    }

    // Shows a closed ticket's conversation ({ id, number, subject, resolution }).
    function openTicket(ticket) {
        if (stack)
            stack.push(ticketThread, { ticket: ticket })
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
