// The game folder's owner's rights taken by a program started by the superuser.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gamedata/game_owner.h"

namespace kv {

namespace {

// The owner's login name and group, or the user's number and the folder's group for a user the
// database does not know.
struct Owner {
    std::string name;
    gid_t group;
};

Owner owner_of(uid_t uid, gid_t folder_group) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return {found->pw_name, found->pw_gid};
    return {std::to_string(uid), folder_group};
}

bool refuse(std::string_view program, const std::string& what, int error) {
    std::fprintf(stderr,
                 "%.*s: cannot take the rights of the game's owner (%s: %s); nothing was "
                 "done.\n",
                 static_cast<int>(program.size()), program.data(), what.c_str(),
                 std::strerror(error));
    return false;
}

}  // namespace

bool run_as_game_owner(const std::filesystem::path& game, std::string_view program) {
    if (::geteuid() != 0) return true;
    struct stat folder {};
    if (::stat(game.c_str(), &folder) != 0 || folder.st_uid == 0) return true;
    const uid_t uid = folder.st_uid;
    const Owner owner = owner_of(uid, folder.st_gid);
    if (::setgroups(0, nullptr) != 0) return refuse(program, "setgroups", errno);
    if (::setgid(owner.group) != 0) return refuse(program, "setgid", errno);
    if (::setuid(uid) != 0) return refuse(program, "setuid", errno);
    // None of root's rights is left, nor can be taken back (setuid(0) would succeed with a
    // saved user 0).
    if (::getuid() != uid || ::geteuid() != uid || ::getgid() != owner.group ||
        ::getegid() != owner.group || ::setuid(0) == 0) {
        return refuse(program, "root's rights are still held", EPERM);
    }
    std::fprintf(stderr, "%.*s: running as the game's owner, %s\n",
                 static_cast<int>(program.size()), program.data(), owner.name.c_str());
    return true;
}

}  // namespace kv
