// Snapshots' system calls on Windows.
#include <windows.h>

#include "gamedata/file_copy.h"

namespace kv::os {

bool copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!::CopyFileW(from.c_str(), to.c_str(), FALSE)) return false;
    // A read-only game file gives a read-only copy, which could never be removed again.
    const DWORD attributes = ::GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ::SetFileAttributesW(to.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    }
    return true;
}

bool make_directory(const std::filesystem::path& path) {
    if (::CreateDirectoryW(path.c_str(), nullptr)) return true;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return true;
    // A file in the folder's place: the path to what goes in it is not a folder.
    ::SetLastError(ERROR_DIRECTORY);
    return false;
}

bool remove_directory(const std::filesystem::path& path) {
    if (::RemoveDirectoryW(path.c_str())) return true;
    const DWORD e = ::GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
}

bool rename_directory(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace kv::os
