// Windows has no superuser whose rights a program would give up for the game folder's owner's:
// a program runs with the rights it was started with.
#include "gamedata/game_owner.h"

namespace kv {

bool run_as_game_owner(const std::filesystem::path&, std::string_view) {
    return true;
}

}  // namespace kv
