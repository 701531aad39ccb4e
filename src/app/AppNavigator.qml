pragma Singleton

import QtQuick
import QtQuick.Controls.Basic

// The process-wide handle on the root navigator: views anywhere push pages on it, and the root
// view sets it once when it starts. A pushed page takes the keyboard; closing it (its back
// button or Esc) gives the keyboard back to the control that opened it.
QtObject {
    property StackView stack: null

    // Where the keyboard was when each pushed page opened, top-most last.
    property var focusOrigins: []

    // Pages are pushed by address: they use the stack they are pushed on, and naming their types
    // here would make the files depend on each other.
    function push(url, properties) {
        if (!stack)
            return null
        const origins = focusOrigins
        origins.push(stack.Window.activeFocusItem)
        focusOrigins = origins
        const page = stack.push(url, properties || {})
        // As if tabbed to: the control the page starts on shows its focus ring.
        if (page)
            page.forceActiveFocus(Qt.TabFocusReason)
        return page
    }

    // With `send`, the page opens on the confirmation of sending it to support.
    function openDiagnostics(send) {
        push(Qt.resolvedUrl("DiagnosticsScreen.qml"), { sendOnOpen: send === true })
    }

    // Shows a picture attachment (a feedAttachment of the feed) over the whole window.
    function openImage(attachment) {
        push(Qt.resolvedUrl("ImageViewerScreen.qml"), { attachment: attachment })
    }

    // Shows a closed ticket's conversation ({ id, number, subject, resolution }), at one of its
    // messages when `messageId` names one.
    function openTicket(ticket, messageId) {
        push(Qt.resolvedUrl("TicketThreadScreen.qml"),
             { ticket: ticket, anchorMessageId: messageId || "" })
    }

    function back() {
        if (!stack || stack.depth <= 1)
            return
        stack.pop()
        const origins = focusOrigins
        const origin = origins.pop()
        focusOrigins = origins
        // The control is gone when its list was rebuilt meanwhile; the page below then keeps the
        // focus it gives itself.
        if (origin && origin.visible)
            origin.forceActiveFocus(Qt.TabFocusReason)
    }

    // Every pushed page closed at once (the home screen changed, the tray opened the chat).
    function closeAll() {
        focusOrigins = []
        if (stack && stack.depth > 1)
            stack.pop(null)
    }
}
