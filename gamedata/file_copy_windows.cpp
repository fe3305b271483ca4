// Snapshots' system calls on Windows.
#include <windows.h>

#include <string>
#include <vector>

#include "gamedata/file_copy.h"

namespace kv::os {

bool copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    // A new file where the name is free: whatever held it is removed, never written through.
    if (!::DeleteFileW(to.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) return false;
    if (!::CopyFileW(from.c_str(), to.c_str(), TRUE)) return false;
    // A read-only game file gives a read-only copy, which could never be removed again.
    const DWORD attributes = ::GetFileAttributesW(to.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ::SetFileAttributesW(to.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    }
    return true;
}

bool make_directory(const std::filesystem::path& path, bool must_be_new) {
    if (::CreateDirectoryW(path.c_str(), nullptr)) return true;
    if (::GetLastError() != ERROR_ALREADY_EXISTS || must_be_new) return false;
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

EntryKind entry_kind(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = ::GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? EntryKind::kNone
                                                                      : EntryKind::kOther;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::kLink;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::kFolder;
    return EntryKind::kFile;
}

bool remove_tree(const std::filesystem::path& path, const BeforeRemoval& before) {
    // The attributes of the name itself: a reparse point's own, never its target's.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = ::GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
    }
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ::SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
    }
    if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        // A folder of its own: what it holds first. A junction or a link to a folder is not
        // entered: removing its name removes the link alone.
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        const HANDLE search = ::FindFirstFileW((path / L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return false;
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") names.push_back(name);
        } while (::FindNextFileW(search, &found));
        const DWORD e = ::GetLastError();
        ::FindClose(search);
        if (e != ERROR_NO_MORE_FILES) {
            ::SetLastError(e);
            return false;
        }
        for (const std::wstring& name : names) {
            if (!remove_tree(path / name, before)) return false;
        }
    }
    if (!before(path, folder)) return false;
    return folder ? ::RemoveDirectoryW(path.c_str()) != 0 : ::DeleteFileW(path.c_str()) != 0;
}

}  // namespace kv::os
