/*
 * Reads a file through a single Windows handle, and replaces a path's access list with one for the
 * current user. The reader asks the open handle what it is, so the path is not looked up a second
 * time between check and read. The two functions share no state: the first gives its failures in
 * `why`, the second just returns.
 */
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>

#include <algorithm>

#include "datatool/league_files.h"

namespace kv {

std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit,
                                             std::string& why) {
    // FILE_FLAG_OPEN_REPARSE_POINT: a link (or junction) is opened itself, not followed, and
    // then refused below.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // Sharing is for reading only, so the open also fails while another process holds the file
    // open for writing.
    if (file == INVALID_HANDLE_VALUE) {
        why = "it cannot be opened (Windows error " + std::to_string(GetLastError()) + ")";
        return std::nullopt;
    }
    std::optional<std::string> bytes;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) || GetFileType(file) != FILE_TYPE_DISK) {
        why = "it is not a regular file";
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        why = "it is a symbolic link";
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        why = "it is not a regular file";
    } else {
        // In blocks, so that a small file costs a small buffer, up to the limit and a byte.
        std::string data;
        char block[65536];
        while (data.size() <= limit) {
            DWORD n = 0;
            // With a limit of 100000 the first pass asks for 65536 bytes and the second for 34465;
            // at 100001 the loop ends, and the extra byte shows the file is too long.
            const auto want = static_cast<DWORD>(std::min(sizeof block, limit + 1 - data.size()));
            if (!ReadFile(file, block, want, &n, nullptr)) {
                why = "it cannot be read (Windows error " + std::to_string(GetLastError()) + ")";
                break;
            }
            if (n == 0) break;
            data.append(block, n);
        }
        // An empty `why` is the only sign that the loop ended well, so the caller must pass it in
        // empty.
        if (why.empty()) bytes = std::move(data);
    }
    CloseHandle(file);
    return bytes;
}

void keep_to_owner(const std::filesystem::path& path, bool folder) {
    // The user this process runs as.
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    // Called without a buffer just to learn the size, since a SID's length varies.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string user(size, '\0');
    const bool known = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    if (!known) return;
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = folder ? SUB_CONTAINERS_AND_OBJECTS_INHERIT : NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    // The SID lies inside `user`, which must therefore outlive the building of the list.
    access.Trustee.ptstrName =
        static_cast<LPWSTR>(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
    PACL list = nullptr;
    // No old list is passed in, so the new one holds this single entry.
    if (SetEntriesInAclW(1, &access, nullptr, &list) != ERROR_SUCCESS) return;
    // Protected: nothing inherited from the game's folder is kept.
    std::wstring name = path.wstring();
    SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                          nullptr, list, nullptr);
    LocalFree(list);
}

}  // namespace kv
