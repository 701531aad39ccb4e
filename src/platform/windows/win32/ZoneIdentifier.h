#pragma once

#include <optional>
#include <string>

namespace kestrava::win32 {

/// Gives a saved file the Mark of the Web: the "Zone.Identifier" stream of the Internet zone (3),
/// which SmartScreen and Office's Protected View read. `hostUrl` (UTF-8, may be empty) says where
/// it came from; pass it without query or credentials. False when the file system keeps no such
/// streams (FAT, some network shares) or the stream cannot be written.
bool markFromInternet(const std::wstring &path, const std::string &hostUrl);

/// The text of the file's "Zone.Identifier" stream; none when it has none.
std::optional<std::string> zoneIdentifier(const std::wstring &path);

} // namespace kestrava::win32
