// How the league reads what a mailer left in its inbound folder: a regular file only, never a
// link followed, and no more of it than a packet may hold (league_files_posix.cpp,
// league_files_windows.cpp).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kv {

// The first `limit` + 1 bytes at most of the regular file at `path` (so that a longer file is
// seen to be longer). Nothing, with why in `why`, when it is a link, a folder or a device, or
// cannot be opened or read.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::size_t limit,
                                             std::string& why);

// Closes the folder or file to everyone but its owner, as far as the file system can: POSIX's
// modes 0700 and 0600; on Windows an access list of the user alone, which the files made in the
// folder inherit. A file system without permissions (FAT) keeps what it has.
void keep_to_owner(const std::filesystem::path& path, bool folder);

}  // namespace kv
