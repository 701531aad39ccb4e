/*
 * Finds out a service's state by running the system's sc tool and searching its output for state
 * words. The query starts the process, collects what it prints through a pipe and returns the
 * text, or none when that did not work. None becomes the unchecked state, which keeps a failed
 * query apart from a service that is not installed.
 */
#include "ScQuery.h"

#include <windows.h>

namespace kestrava::win32 {

ServiceState serviceStateFromScOutput(std::string_view output)
{
    if (output.find("RUNNING") != std::string_view::npos)
        return ServiceState::Running;
    if (output.find("STOPPED") != std::string_view::npos)
        return ServiceState::Stopped;
    return ServiceState::NotInstalled;
}

const char *serviceStateText(ServiceState state)
{
    switch (state) {
    case ServiceState::Running:
        return "работает";
    case ServiceState::Stopped:
        return "остановлен";
    case ServiceState::NotInstalled:
        return "не установлен";
    // Leaves the switch for the shared text at the end, which also gives the function a result for
    // a value outside the enum.
    case ServiceState::Unchecked:
        break;
    }
    return "не удалось проверить";
}

namespace {

// Closes its handle at the end of the scope, so the early returns below need no cleanup. It must
// not be copied, since both copies would close the same handle.
struct Handle
{
    HANDLE value = nullptr;
    ~Handle()
    {
        if (value && value != INVALID_HANDLE_VALUE)
            CloseHandle(value);
    }
};

} // namespace

std::optional<std::string> runScQuery(const std::wstring &service, unsigned timeoutMs)
{
    if (service.find(L'"') != std::wstring::npos)
        return std::nullopt; // a quote would let the name add arguments of its own
    wchar_t systemDir[MAX_PATH];
    const UINT dirLength = GetSystemDirectoryW(systemDir, MAX_PATH);
    // When the buffer is too small, the call returns the size it needs, hence the upper check.
    if (dirLength == 0 || dirLength >= MAX_PATH)
        return std::nullopt;
    const std::wstring program = std::wstring(systemDir) + L"\\sc.exe";
    // CreateProcessW may write into the command line, so it is a modifiable string. The quotes
    // keep a service name with spaces in one argument.
    std::wstring commandLine = L"\"" + program + L"\" query \"" + service + L"\"";

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle readEnd, writeEnd;
    if (!CreatePipe(&readEnd.value, &writeEnd.value, &inherit, 0))
        return std::nullopt;
    // Both pipe ends were created inheritable, but the child needs only the write end; the read
    // end stays in this process.
    SetHandleInformation(readEnd.value, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd.value;
    startup.hStdError = writeEnd.value;
    startup.hStdInput = nullptr;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process))
        return std::nullopt;
    Handle processHandle{process.hProcess};
    Handle threadHandle{process.hThread};
    CloseHandle(writeEnd.value); // so the read below ends when sc exits
    // Cleared so that the destructor does not close the handle a second time.
    writeEnd.value = nullptr;

    std::string output;
    char buffer[4096];
    DWORD got = 0;
    // Reading comes before waiting, because a child blocked on a full pipe would not exit. The 1
    // MiB limit is tested before each read, so the text can exceed it by less than one buffer.
    while (output.size() < (1u << 20) &&
           ReadFile(readEnd.value, buffer, sizeof buffer, &got, nullptr) && got > 0)
        output.append(buffer, got);
    if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        return std::nullopt;
    }
    return output;
}

ServiceState queryServiceState(const std::wstring &service)
{
    const std::optional<std::string> output = runScQuery(service);
    return output ? serviceStateFromScOutput(*output) : ServiceState::Unchecked;
}

} // namespace kestrava::win32
