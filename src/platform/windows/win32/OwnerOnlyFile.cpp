#include "OwnerOnlyFile.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace kestrava::win32 {

namespace {

std::string lastError(const char *what)
{
    return std::string(what) + " (ошибка " + std::to_string(GetLastError()) + ")";
}

std::wstring sidText(PSID sid)
{
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return {};
    std::wstring result(text);
    LocalFree(text);
    return result;
}

} // namespace

std::wstring currentUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size ? size : 1);
    std::wstring result;
    if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        result = sidText(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid);
    CloseHandle(token);
    return result;
}

std::string writeOwnerOnlyFile(const std::wstring &path, std::string_view bytes)
{
    const std::wstring user = currentUserSid();
    if (user.empty())
        return lastError("не читается SID учётной записи");
    // P: protected (nothing inherited); FA: full access; BA: Administrators; SY: SYSTEM.
    const std::wstring sddl = L"D:P(A;;FA;;;" + user + L")(A;;FA;;;BA)(A;;FA;;;SY)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return lastError("не строится список доступа");
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};

    const std::wstring part = path + L".part-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64());
    HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(descriptor);
    if (file == INVALID_HANDLE_VALUE)
        return lastError("файл не создаётся");
    std::string failure;
    size_t offset = 0;
    while (failure.empty() && offset < bytes.size()) {
        DWORD written = 0;
        const size_t left = bytes.size() - offset;
        const DWORD chunk = DWORD(left < (1u << 20) ? left : (1u << 20));
        if (!WriteFile(file, bytes.data() + offset, chunk, &written, nullptr) || written == 0)
            failure = lastError("файл не записывается");
        offset += written;
    }
    if (failure.empty() && !FlushFileBuffers(file))
        failure = lastError("файл не сбрасывается на диск");
    CloseHandle(file);
    // A move within the volume keeps the file's own DACL; a copy would take the folder's.
    if (failure.empty() && !MoveFileExW(part.c_str(), path.c_str(),
                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failure = lastError("файл не получает своё имя");
    if (!failure.empty())
        DeleteFileW(part.c_str());
    return failure;
}

FileAccess fileAccess(const std::wstring &path)
{
    FileAccess access;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return access;
    access.read = true;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (GetSecurityDescriptorControl(descriptor, &control, &revision))
        access.isProtected = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void *ace = nullptr;
        if (!GetAce(dacl, i, &ace))
            continue;
        const auto *header = static_cast<ACE_HEADER *>(ace);
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE)
            access.allowed.push_back(sidText(&static_cast<ACCESS_ALLOWED_ACE *>(ace)->SidStart));
        else if (header->AceType == ACCESS_DENIED_ACE_TYPE)
            access.denied.push_back(sidText(&static_cast<ACCESS_DENIED_ACE *>(ace)->SidStart));
    }
    LocalFree(descriptor);
    return access;
}

} // namespace kestrava::win32
