// The four settings screens the main menu opens. Each draws itself, runs until its "Exit"
// item is chosen and returns with its drawing still on the screen.
#pragma once

#include <vector>

#include "configuration/menu.h"
#include "configuration/session.h"

namespace kv {

// The items of each screen, bound to the session's settings.
std::vector<MenuItem> file_paths_items(ConfigSession& session);
std::vector<MenuItem> player_variables_items(ConfigSession& session);
std::vector<MenuItem> game_variables_items(ConfigSession& session);
std::vector<MenuItem> supply_prices_items(ConfigSession& session);

void file_paths_screen(ConfigSession& session);
void player_variables_screen(ConfigSession& session);
void game_variables_screen(ConfigSession& session);
void supply_prices_screen(ConfigSession& session);

}  // namespace kv
