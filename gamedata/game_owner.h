// What a program started by the superuser does before it opens anything in the game: the
// nightly event often runs as root while the game folder belongs to the board's user, whom the
// door runs as and who can write every file in it. Run as root, the programs would follow
// whatever that user planted there (a link to a file outside the game, a program made setuid)
// with root's rights, and the files they make would become root's. So, as daemons do, the
// program takes the rights of the game folder's owner for its whole run: every file it makes
// then belongs to the owner, and it does nothing the owner could not do.
//
// Only POSIX systems have the split (game_owner_posix.cpp); on Windows a program runs with the
// rights it was started with (game_owner_windows.cpp does nothing).
#pragma once

#include <filesystem>
#include <string_view>

namespace kv {

// When the program runs as the superuser (effective user 0) and the folder `game` belongs to
// another user, takes that user's group (from the user database, else the folder's) and user
// (its supplementary groups dropped: setgroups, setgid, setuid, in that order, each checked,
// and then checked that root's rights cannot be taken back) and says so on standard error in
// one line, "PROGRAM: running as the game's owner, USER" (the login name, or the number of a
// user the database does not know). A game folder of root's own, or one that cannot be examined
// (the run then meets it itself), leaves the program as it was. False, with the reason on
// standard error, when the rights could not be taken: the program must not run.
bool run_as_game_owner(const std::filesystem::path& game, std::string_view program);

}  // namespace kv
