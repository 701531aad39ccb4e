#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrava::win32 {

/// What diagnostics say about a Windows service.
enum class ServiceState
{
    Running,
    Stopped,
    NotInstalled, ///< also a pending state: neither running nor cleanly stopped
    Unchecked,    ///< the service control tool could not be run
};

/// Reads the output of `sc query NAME`. The state keywords stay English on every Windows
/// language, so they are looked for anywhere in the text.
ServiceState serviceStateFromScOutput(std::string_view output);

/// The cashier's words for a state, UTF-8.
const char *serviceStateText(ServiceState state);

/// Runs the system's own sc.exe (never one beside the program) with "query" and the service name,
/// without a shell or a console window, and returns its standard output; none when it cannot be
/// run or does not finish within `timeoutMs`.
std::optional<std::string> runScQuery(const std::wstring &service, unsigned timeoutMs = 10000);

/// runScQuery read by serviceStateFromScOutput; Unchecked when the tool could not be run.
ServiceState queryServiceState(const std::wstring &service);

} // namespace kestrava::win32
