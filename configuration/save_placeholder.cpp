// Not built yet: the save writes nothing.
#include "configuration/save.h"

namespace kv {

bool save_game(ConfigSession&) { return false; }

}  // namespace kv
