// The system calls behind snapshots (gamedata/snapshot.h): a file copied by the system itself,
// and folders made, removed and renamed. file_copy_posix.cpp and file_copy_windows.cpp; a
// failed call gives false and leaves its error for last_error() (gamedata/file_system.h).
#pragma once

#include <filesystem>
#include <functional>

namespace kv::os {

// Copies the file `from` (a link followed) to `to`, a new file where whatever held that name
// (a link too) is removed first, with its permissions (the read, write and run bits: never
// setuid, setgid or sticky), without flushing it: the system's own copy, so that the bytes
// never pass through the program (a reflink where the file system has one, else
// copy_file_range of each run of data, so that a sparse file's holes stay holes; CopyFileW on
// Windows). Anything but a regular file at `from` is refused, never waited on (a FIFO). The
// writing to the disk is begun (start_writeback) for a later flush.
bool copy_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Makes the folder; one that is there already is no error, unless `must_be_new` (then
// anything at the name, a link above all, is the error EEXIST: never written into).
bool make_directory(const std::filesystem::path& path, bool must_be_new = false);
// Removes an empty folder; one that is not there is no error.
bool remove_directory(const std::filesystem::path& path);
// Gives the folder `from` the name `to`, which must not be taken.
bool rename_directory(const std::filesystem::path& from, const std::filesystem::path& to);

// What a name is, the name itself looked at: a link is never followed (on Windows every
// reparse point, a symbolic link or a junction, is a link). kNone: nothing there, or a path
// through something that is not a folder.
enum class EntryKind { kNone, kFile, kFolder, kLink, kOther };
EntryKind entry_kind(const std::filesystem::path& path);

// Removes `path` and, when it is a folder, everything in it, never through a link: a link met
// anywhere, `path` itself included, is removed as itself and its target left alone. On POSIX
// the walk goes from one opened folder to the next (openat with O_NOFOLLOW, unlinkat), so a
// folder swapped for a link while it runs is never entered. `before` is asked before each name
// is removed (`folder`: a folder, once emptied); false stops the removal there, with its error
// set for last_error(). Nothing at `path` is no error.
using BeforeRemoval = std::function<bool(const std::filesystem::path& path, bool folder)>;
bool remove_tree(const std::filesystem::path& path, const BeforeRemoval& before);

}  // namespace kv::os
