#pragma once

/// The native host's top-level window, as the host registers it and as the application looks it
/// up to lift it. Both sides must use these exact values.
namespace kestrava {

inline constexpr wchar_t hostWindowClassName[] = L"KestravaHelpHostWindow";
inline constexpr wchar_t hostWindowTitle[] = L"Kestrava Help";
/// The same title for Qt's side.
inline constexpr char hostWindowTitleUtf8[] = "Kestrava Help";

} // namespace kestrava
