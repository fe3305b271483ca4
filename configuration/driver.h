// The configuration program's run: start-up, the main menu and the save question.
#pragma once

#include <string>
#include <vector>

#include "configuration/menu.h"
#include "configuration/session.h"

namespace kv {

// Exit statuses of KVCONFIG.
inline constexpr int kExitDone = 0;           // ended from the menu, "No.", or saved in full
inline constexpr int kExitSaveFailed = 1;     // saved, but a file could not be written
inline constexpr int kExitInputEnded = 3;     // the keys ran out (or a signal ended the run)
                                              // before an answer: nothing was saved
inline constexpr int kExitInterrupted = 130;  // Ctrl-C before an answer: nothing was saved
                                              // (the status a shell gives an interrupt)

// What KVCONFIG says on a terminal smaller than 80 x 25 (`columns` x `rows`), its words
// wrapped at blanks to the terminal's width; each line ends with a line feed.
std::string small_terminal_message(int columns, int rows);

// Draws the framed screen and its title, loads GAME.CFG (writing the default one at once when
// it cannot be read), GAME.DAT (with the defaults when short), KVUSER.DAT (a slot whose
// record the file does not hold in full an empty slot) and KVTREAT.DAT, writes the help line
// and switches both new-game flags on. A file that does not exist is created empty.
void start_configuration(ConfigSession& session);

// The nine items of the main menu, bound to the session.
std::vector<MenuItem> main_menu_items(ConfigSession& session);

// Runs the main menu until "Exit" (true) or the space bar (false).
bool main_menu(ConfigSession& session);

// Asks whether to save and, on "Y", saves. Returns the exit status.
int save_question(ConfigSession& session);

// The whole run: start-up, main menu, save question. Returns the exit status.
int run_configuration(ConfigSession& session);

}  // namespace kv
