#pragma once

#include <functional>

namespace kestrava::win32 {

/// Modifier bits of `RegisterHotKey`.
inline constexpr unsigned hotKeyAlt = 0x0001;
inline constexpr unsigned hotKeyControl = 0x0002;
inline constexpr unsigned hotKeyShift = 0x0004;
inline constexpr unsigned hotKeyWin = 0x0008;

/// One system-wide hot key, registered with `RegisterHotKey` for a message-only window of its
/// own, so that the press reaches `pressed` from whichever message loop runs on the thread that
/// made it (the host's, the UI's). A held key does not repeat. Another program holding the same
/// combination makes the registration fail; `error` then tells the system's reason.
class HotKey
{
public:
    HotKey(unsigned modifiers, unsigned virtualKey, std::function<void()> pressed);
    ~HotKey();
    HotKey(const HotKey &) = delete;
    HotKey &operator=(const HotKey &) = delete;

    bool registered() const { return _registered; }
    /// The system's error code of a refused registration (1409,
    /// ERROR_HOTKEY_ALREADY_REGISTERED, when another program holds it); 0 once registered.
    unsigned long error() const { return _error; }

    /// Calls `pressed` (the window procedure's part).
    void fire() const;

private:
    void *_window = nullptr;
    int _id = 0;
    bool _registered = false;
    unsigned long _error = 0;
    std::function<void()> _pressed;
};

} // namespace kestrava::win32
