#include <windows.h>

#include <algorithm>

#include "datatool/league_files.h"

namespace kv {

std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit,
                                             std::string& why) {
    // FILE_FLAG_OPEN_REPARSE_POINT: a link (or junction) is opened itself, not followed, and
    // then refused below.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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
            const auto want = static_cast<DWORD>(std::min(sizeof block, limit + 1 - data.size()));
            if (!ReadFile(file, block, want, &n, nullptr)) {
                why = "it cannot be read (Windows error " + std::to_string(GetLastError()) + ")";
                break;
            }
            if (n == 0) break;
            data.append(block, n);
        }
        if (why.empty()) bytes = std::move(data);
    }
    CloseHandle(file);
    return bytes;
}

}  // namespace kv
