/*
 * Answers the set-ups' questions about a POSIX machine: the program's path from the /proc link or
 * else from `argv0`, a folder's owner from its stat data and the password database.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "datatool/host.h"

namespace kv {

std::optional<std::filesystem::path> running_program(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && self.is_absolute()) return self;
    // Started by a path ("./KVDATA", "/usr/local/bin/KVDATA"), not looked up on PATH.
    if (argv0 == nullptr || std::string_view(argv0).find('/') == std::string_view::npos)
        return std::nullopt;
    const fs::path named = fs::canonical(argv0, ec);
    if (ec || !fs::is_regular_file(named, ec)) return std::nullopt;
    return named;
}

std::optional<std::string> folder_owner(const std::filesystem::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 where the system names no size, so 16384 bytes stand in. The strings of
    // `entry` lie in this buffer, hence the copy on return.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr && found->pw_name[0] != '\0') {
        return std::string(found->pw_name);
    }
    // Also reached when the lookup itself fails, so user 1000 becomes "1000".
    return std::to_string(st.st_uid);
}

bool host_is_windows() {
    return false;
}

}  // namespace kv
