pragma Singleton

import QtQuick
import QtQuick.Controls.Basic

// The process-wide handle on the root navigator: views anywhere push pages on it, and the root
// view sets it once when it starts.
QtObject {
    property StackView stack: null

    // Pages are pushed by address: they use the stack they are pushed on, and naming their types
    // here would make the files depend on each other.
    function openDiagnostics() {
        if (stack)
            stack.push(Qt.resolvedUrl("DiagnosticsScreen.qml"))
    }

    // Shows a picture attachment (a feedAttachment of the feed) over the whole window.
    function openImage(attachment) {
        if (stack)
            stack.push(Qt.resolvedUrl("ImageViewerScreen.qml"), { attachment: attachment })
    }

    // Shows a closed ticket's conversation ({ id, number, subject, resolution }), at one of its
    // messages when `messageId` names one.
    function openTicket(ticket, messageId) {
        if (stack)
            stack.push(Qt.resolvedUrl("TicketThreadScreen.qml"),
                       { ticket: ticket, anchorMessageId: messageId || "" })
    }

    function back() {
        if (stack && stack.depth > 1)
            stack.pop()
    }
}
