import QtQuick

// The delivery mark of the cashier's own message.
GlyphIcon {
    property string status: ""

    size: 14
    lineWidth: 2.2
    name: status === "queued" || status === "sending" ? "clock"
        : status === "failed" ? "alert"
        : status === "read" ? "doubleCheck"
        : "check"
    color: status === "failed" ? Theme.error
         : status === "read" ? Theme.accent
         : Theme.secondaryText
}
