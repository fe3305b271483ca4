// The system calls behind snapshots (gamedata/snapshot.h): a file copied by the system itself,
// and folders made, removed and renamed. file_copy_posix.cpp and file_copy_windows.cpp; a
// failed call gives false and leaves its error for last_error() (gamedata/file_system.h).
#pragma once

#include <filesystem>

namespace kv::os {

// Copies the file `from` (a link followed; only a regular file) to `to`, a new file where
// whatever held that name (a link too) is removed first, with its permissions (the read, write
// and run bits), without flushing it: the system's own copy, so that the bytes never pass
// through the program (a reflink where the file system has one, else copy_file_range; CopyFileW
// on Windows). The writing to the disk is begun (start_writeback) for a later flush.
bool copy_file(const std::filesystem::path& from, const std::filesystem::path& to);
// Makes the folder; one that is there already is no error.
bool make_directory(const std::filesystem::path& path);
// Removes an empty folder; one that is not there is no error.
bool remove_directory(const std::filesystem::path& path);
// Gives the folder `from` the name `to`, which must not be taken.
bool rename_directory(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kv::os
