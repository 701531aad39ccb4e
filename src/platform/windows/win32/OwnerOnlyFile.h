#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrava::win32 {

/// Writes `bytes` to `path` for this account alone: the bytes go to a file beside the target that
/// is created with a protected DACL (this account, Administrators and SYSTEM with full control,
/// nothing inherited from the folder) and that is then moved over the target, keeping its DACL.
/// No other local account can read the secret at any moment, and a crash leaves the old file or
/// the new one. Empty on success, else what failed (UTF-8, for the log).
std::string writeOwnerOnlyFile(const std::wstring &path, std::string_view bytes);

/// The DACL of a file as read back from the system.
struct FileAccess
{
    bool read = false;
    bool isProtected = false;          ///< inheritance from the folder is cut
    std::vector<std::wstring> allowed; ///< SIDs of the access-allowed entries, in string form
    std::vector<std::wstring> denied;
};
FileAccess fileAccess(const std::wstring &path);

/// The SID of the account this process runs as, in string form; empty when it cannot be read.
std::wstring currentUserSid();

} // namespace kestrava::win32
