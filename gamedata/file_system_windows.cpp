// The file layer's system calls on Windows. File names are already matched without regard to
// case here; every file is opened in binary mode with the Win32 calls themselves (no C library
// text translation) and shared for reading, writing and deleting, so that the playing program
// is not kept from its files. A replacement is MoveFileEx with write-through, after
// FlushFileBuffers on the new file; appends use FILE_APPEND_DATA, so each write goes to the end
// of the file as it stands.
#include <windows.h>

#include <io.h>

#include <algorithm>
#include <cerrno>

#include "gamedata/file_system.h"
#include "gamedata/numbers.h"

namespace kv::os {

namespace {
HANDLE handle_of(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Not in every SDK's headers.
constexpr DWORD kDirectoryNotSupported = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED
constexpr DWORD kQuotaExceeded = 1295;         // ERROR_DISK_QUOTA_EXCEEDED

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Any chunk a single ReadFile or WriteFile is asked for fits its DWORD.
constexpr std::size_t kChunk = std::size_t{1} << 30;
}  // namespace

const int kDirectoryFlags = O_RDONLY;
// Windows has no O_NOFOLLOW: CREATE_NEW fails on any name that is taken, a link's too.
const int kCreateNewFlags = O_WRONLY | O_CREAT | O_EXCL;

int last_error() {
    return static_cast<int>(::GetLastError());
}

void set_error_from_errno(int errnum) {
    DWORD error = ERROR_IO_DEVICE;
    switch (errnum) {
        case ENOENT:
            error = ERROR_FILE_NOT_FOUND;
            break;
        case ENOTDIR:
            error = ERROR_DIRECTORY;
            break;
        case ENOSPC:
            error = ERROR_DISK_FULL;
            break;
        case EACCES:
        case EPERM:
            error = ERROR_ACCESS_DENIED;
            break;
        case EROFS:
            error = ERROR_WRITE_PROTECT;
            break;
        case EISDIR:
            error = kDirectoryNotSupported;
            break;
        case EEXIST:
            error = ERROR_ALREADY_EXISTS;
            break;
        case EBUSY:
            error = ERROR_BUSY;
            break;
        default:
            break;
    }
    ::SetLastError(error);
}

bool is_not_found(int error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool is_missing(int error) {
    return is_not_found(error) || error == ERROR_DIRECTORY;
}

int is_a_directory_error() {
    return kDirectoryNotSupported;
}

int game_error(int error) {
    switch (error) {
        // A missing folder on the way is "file not found" too, as on POSIX systems.
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return err::kFileNotFound;
        case ERROR_DIRECTORY:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return err::kPathNotFound;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case kQuotaExceeded:
            return err::kDiskFull;
        // As on POSIX: a folder in a game file's place or a name taken is refused as a file
        // the program may not write; 75 is the game in use only.
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case kNotRegularFile:
        case kDirectoryNotSupported:
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
        case ERROR_BUSY:
            return err::kPermissionDenied;
        default:
            return err::kDeviceIo;
    }
}

std::string error_text(int error) {
    if (error == kNotRegularFile) return "not a regular file";
    char* text = nullptr;
    DWORD n = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n > 0 && text != nullptr ? std::string(text, n) : std::string();
    if (text != nullptr) ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    if (message.empty()) message = "system error " + std::to_string(error);
    return message;
}

int open_file(const std::filesystem::path& path, int flags) {
    DWORD access = GENERIC_READ;
    if ((flags & O_WRONLY) != 0) {
        access = (flags & O_APPEND) != 0 ? (FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE)
                                         : GENERIC_WRITE;
    }
    DWORD disposition = OPEN_EXISTING;
    if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) {
        disposition = CREATE_NEW;
    } else if ((flags & O_CREAT) != 0) {
        disposition = (flags & O_TRUNC) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
    } else if ((flags & O_TRUNC) != 0) {
        disposition = TRUNCATE_EXISTING;
    }
    // A read-only file is not written, cut or appended to, whoever runs the program (Wine run
    // by the superuser would let it through).
    if ((flags & O_WRONLY) != 0) {
        DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return -1;
        }
    }
    HANDLE h = ::CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        // A directory in the file's place, told apart from a file one may not open.
        if (error == ERROR_ACCESS_DENIED) {
            DWORD attributes = ::GetFileAttributesW(path.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                error = kDirectoryNotSupported;
            }
        }
        ::SetLastError(error);
        return -1;
    }
    // A device or a pipe at the name (a console, a named pipe) is no game file.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        ::SetLastError(static_cast<DWORD>(kNotRegularFile));
        return -1;
    }
    int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        ::SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    }
    return fd;
}

int open_file(const char* path, int flags) {
    return open_file(std::filesystem::path(path), flags);
}

long long write_some(int fd, const char* data, std::size_t size) {
    DWORD n = 0;
    if (!::WriteFile(handle_of(fd), data, static_cast<DWORD>(std::min(size, kChunk)), &n,
                     nullptr)) {
        return -1;
    }
    return n;
}

long long read_some(int fd, void* buffer, std::size_t size) {
    DWORD n = 0;
    if (!::ReadFile(handle_of(fd), buffer, static_cast<DWORD>(std::min(size, kChunk)), &n,
                    nullptr)) {
        if (::GetLastError() == ERROR_HANDLE_EOF || ::GetLastError() == ERROR_BROKEN_PIPE) return 0;
        return -1;
    }
    return n;
}

long long read_at(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    // A synchronous handle reads at the OVERLAPPED's offset (and moves its position, which no
    // caller uses: reads from a position go through read_some on a descriptor of their own).
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    if (!::ReadFile(handle_of(fd), buffer, static_cast<DWORD>(std::min(size, kChunk)), &n, &at)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
        return -1;
    }
    return n;
}

void start_writeback(int) {}

bool sync_file(int fd) {
    HANDLE h = handle_of(fd);
    if (::FlushFileBuffers(h)) return true;
    if (::GetLastError() != ERROR_ACCESS_DENIED) return false;
    // An appending handle may not flush: the file is flushed through one that may write.
    HANDLE writer = ::ReOpenFile(h, GENERIC_WRITE, kShareAll, 0);
    if (writer == INVALID_HANDLE_VALUE) return false;
    const bool flushed = ::FlushFileBuffers(writer) != 0;
    const DWORD error = ::GetLastError();
    ::CloseHandle(writer);
    ::SetLastError(error);
    return flushed;
}

bool close_file(int fd) {
    // _close closes the handle: its failure is the handle's.
    HANDLE h = handle_of(fd);
    if (h == INVALID_HANDLE_VALUE) return false;
    return ::_close(fd) == 0;
}

long long file_size(int fd) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle_of(fd), &size)) return -1;
    return size.QuadPart;
}

void truncate_file(int fd, long long size) {
    // An appending handle may only add to the end: the file is cut through a handle that may
    // write anywhere.
    HANDLE h = ::ReOpenFile(handle_of(fd), GENERIC_WRITE, kShareAll, 0);
    if (h == INVALID_HANDLE_VALUE) return;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    ::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end);
    ::CloseHandle(h);
}

void remove_file(const std::filesystem::path& path) {
    ::DeleteFileW(path.c_str());
}

void remove_file(const std::string& path) {
    remove_file(std::filesystem::path(path));
}

bool rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::MoveFileExW(from.c_str(), to.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool link_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::CreateHardLinkW(to.c_str(), from.c_str(), nullptr) != 0;
}

bool is_link_refused(int error) {
    return error == ERROR_NOT_SAME_DEVICE || error == ERROR_INVALID_FUNCTION ||
           error == ERROR_NOT_SUPPORTED || error == ERROR_TOO_MANY_LINKS ||
           error == ERROR_CALL_NOT_IMPLEMENTED;
}

bool is_in_use(int error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

bool is_cross_device(int error) {
    return error == ERROR_NOT_SAME_DEVICE;
}

bool remove_name(const std::filesystem::path& path) {
    if (::DeleteFileW(path.c_str()) != 0) return true;
    // A directory at the name, told apart from a file one may not remove, as open_file does.
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    const bool directory =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ::SetLastError(error == ERROR_ACCESS_DENIED && directory ? kDirectoryNotSupported : error);
    return false;
}

bool cut_file(int fd, std::uint64_t length) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    return ::SetFileInformationByHandle(handle_of(fd), FileEndOfFileInfo, &end, sizeof end) != 0;
}

namespace {
std::optional<FileId> id_of_handle(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) return std::nullopt;
    auto join = [](DWORD high, DWORD low) {
        return (static_cast<std::uint64_t>(high) << 32) | low;
    };
    // The time of writing in 100-nanosecond steps since 1601.
    const std::uint64_t written =
        join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    return FileId{join(info.nFileIndexHigh, info.nFileIndexLow),
                  join(info.nFileSizeHigh, info.nFileSizeLow),
                  static_cast<std::int64_t>(written) * 100};
}
}  // namespace

std::optional<FileId> file_id(int fd) {
    return id_of_handle(handle_of(fd));
}

std::optional<FileId> file_id(const std::filesystem::path& path) {
    HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<FileId> id = id_of_handle(h);
    const DWORD error = ::GetLastError();
    ::CloseHandle(h);
    ::SetLastError(error);
    return id;
}

void crash_now() {
    ::TerminateProcess(::GetCurrentProcess(), 137);
    ::ExitProcess(137);
}

int open_directory(const std::filesystem::path&) {
    return -1;  // MOVEFILE_WRITE_THROUGH: the rename is on the disk when it returns
}

bool sync_directory(int, int& error) {
    error = 0;
    return false;
}

std::optional<Existing> inspect(const std::filesystem::path& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    Existing old;
    old.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!old.directory && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        old.writable = false;
        old.error = ERROR_ACCESS_DENIED;
    }
    return old;
}

void copy_mode(int, unsigned) {
    // The new file takes the folder's permissions, as the old one did; a read-only file was
    // refused before.
}

bool may_read(const std::filesystem::path&, int&) {
    return true;
}

bool may_make_in(const std::filesystem::path&, int&) {
    return true;
}

}  // namespace kv::os
