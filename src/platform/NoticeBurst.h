#pragma once

#include "platform/DesktopNotifier.h"

#include <chrono>
#include <optional>

/// Support replies that come close together, gathered into one notification and one lift of the
/// window: fifty answers pushed within a second are one "Новых сообщений: 50", not fifty bubbles
/// and fifty raised windows. A burst ends once no reply has come for `settle`, and at the latest
/// `longest` after its first reply.
class NoticeBurst
{
public:
    static constexpr std::chrono::milliseconds settle{400};
    static constexpr std::chrono::milliseconds longest{2000};

    /// Adds one reply; true when it begins a new burst (the window is lifted for that one only).
    bool add(ShellNotice notice);
    /// Whether replies wait to be shown.
    bool pending() const { return _count > 0; }
    int count() const { return _count; }
    /// The one notification for the replies gathered so far, and a new burst begins: a single
    /// reply as it came, several as their number.
    ShellNotice take();

private:
    std::optional<ShellNotice> _first;
    int _count = 0;
};
