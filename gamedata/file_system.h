// The system calls behind the file layer (sys_calls.h), one plain primitive each:
// file_system_posix.cpp and file_system_windows.cpp. A file is a descriptor (an int); a failed
// call gives false or -1 and leaves its error for last_error(): errno on POSIX,
// GetLastError() on Windows. Everything above this (what counts as one operation, the fault
// plan, the observer, the whole-or-absent rules) is the same on both.
//
// Files are always opened in binary mode, so that CR LF and every other byte reach the disk
// exactly as given. Open flags are O_RDONLY, or O_WRONLY with O_CREAT, O_TRUNC and O_APPEND,
// or kCreateNewFlags. Only a regular file is ever opened: a folder, a FIFO, a device or a
// socket at the name (a link to one too) is refused, without waiting for a FIFO's other end.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "gamedata/file_faults.h"

namespace kv::os {

int last_error();
// The error of a name that holds something other than a regular file (a FIFO, a device, a
// socket; a folder gives the system's own error), which no game file may be: a code of the
// file layer's own, beside the system's.
inline constexpr int kNotRegularFile = -2;
// The error of an injected fault (FaultPlan::errnum, an errno value) as this system's own.
void set_error_from_errno(int errnum);
// The error of a file that does not exist, and of a directory where a file must be.
bool is_not_found(int error);
// The same, or a path through something that is not a folder.
bool is_missing(int error);
int is_a_directory_error();

// The game's error number (53, 57, 61, 70, 76) for a system error, and its text. A name
// that is no regular file (kNotRegularFile) gives the number of a folder where a file must be
// (70): 75 is the game in use alone.
int game_error(int error);
std::string error_text(int error);

// The flags that make a new file under a name that must not be taken: the name a temporary
// file is written under, cleared first, so that nothing planted there (a link to a file
// elsewhere) is ever written through (O_CREAT | O_EXCL | O_NOFOLLOW; CREATE_NEW on Windows).
extern const int kCreateNewFlags;

// A descriptor, or -1. The path as a path, or as text put together by the caller.
int open_file(const std::filesystem::path& path, int flags);
int open_file(const char* path, int flags);
// The bytes written or read (at most `size`), or -1; interrupted calls are retried.
long long write_some(int fd, const char* data, std::size_t size);
long long read_some(int fd, void* buffer, std::size_t size);
// The same at `offset` from the file's start, leaving the file's position as it was.
long long read_at(int fd, void* buffer, std::size_t size, std::uint64_t offset);
// The file's data on the disk.
bool sync_file(int fd);
// Asks the system to begin writing the file's changed data to the disk now, without waiting
// for it, so that a later sync_file has less left to wait for. Only a hint: where there is no
// such call, or it fails, nothing happens.
void start_writeback(int fd);
bool close_file(int fd);
// The file's length, or -1.
long long file_size(int fd);
// Cuts the file to `size` bytes (the failure of a clean-up: not reported).
void truncate_file(int fd, long long size);
void remove_file(const std::filesystem::path& path);
void remove_file(const std::string& path);

// Puts `from` in the place of `to` in one step, replacing the old file; done when it is on
// the disk (MoveFileEx with write-through on Windows).
bool rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// The open flags a flushed directory is reported with to a FileOpObserver.
extern const int kDirectoryFlags;

// A second name for the file `from` (a hard link); where the file system refuses one
// (is_link_refused), the caller copies the file instead.
bool link_file(const std::filesystem::path& from, const std::filesystem::path& to);
bool is_link_refused(int error);
// A rename that failed because the two names are on different file systems.
bool is_cross_device(int error);
// A rename refused because another process has the target in hand at that moment (Windows:
// a rename onto a file that another rename is replacing); never on POSIX.
bool is_in_use(int error);
// Removes a name (false with the error; a missing one is is_not_found).
bool remove_name(const std::filesystem::path& path);
// Cuts or extends the file to `length` bytes.
bool cut_file(int fd, std::uint64_t length);
// What tells a file's version: its file number, length and time of writing.
std::optional<FileId> file_id(int fd);
std::optional<FileId> file_id(const std::filesystem::path& path);
// Ends the process at once, with no clean-up at all, as a power cut would (the fault plan's
// crash).
[[noreturn]] void crash_now();

// A descriptor of the directory whose entries are flushed after a rename, or -1 where a
// directory cannot be flushed that way (as on Windows, where the rename itself is written
// through): then the rename stands as it is.
int open_directory(const std::filesystem::path& path);
// Flushes a directory opened so. On failure `error` is the error, or 0 when the file system
// merely cannot flush a directory (which is no failure).
bool sync_directory(int fd, int& error);

// What a whole-file replacement finds in the place of `path`: nothing, or a file with its
// permissions (kept by the new file: the read, write and run bits only, never setuid, setgid
// or sticky), a directory, or a file the program may not write (a FIFO, a device or a socket
// is one: kNotRegularFile).
struct Existing {
    bool directory = false;
    bool writable = true;
    int error = 0;  // why it may not be written
    unsigned mode = 0;
};
std::optional<Existing> inspect(const std::filesystem::path& path);
// Gives a new file the permissions of the one it replaces.
void copy_mode(int fd, unsigned mode);

// Whether the program may read the file, and may make and remove names in the folder, without
// trying: false with the error that opening the file, or making a name there, would meet.
// Windows keeps no such rights in the file system's attributes: there both say yes.
bool may_read(const std::filesystem::path& path, int& error);
bool may_make_in(const std::filesystem::path& folder, int& error);

}  // namespace kv::os
