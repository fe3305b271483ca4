// What the set-ups of `KVDATA integrate` need to know of the machine: where the running
// program lies and who owns a folder. The system calls are in host_posix.cpp and
// host_windows.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kv {

// The running program's own file by its full path (Linux: /proc/self/exe; elsewhere on POSIX
// `argv0` when it names a file; Windows: GetModuleFileName), or nothing when it cannot be told.
std::optional<std::filesystem::path> running_program(const char* argv0);

// The name of the account that owns `folder` (its number where the account has no name), or
// nothing when it cannot be told (Windows, which systemd's set-up never runs on).
std::optional<std::string> folder_owner(const std::filesystem::path& folder);

// Whether the programs run on Windows (WWIV's set-up is then Task Scheduler's, not cron's).
bool host_is_windows();

}  // namespace kv
