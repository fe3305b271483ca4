#include "configuration/driver.h"

#include <algorithm>
#include <string>

#include "configuration/save.h"
#include "configuration/settings_screens.h"
#include "configuration/slots.h"
#include "console/progress.h"
#include "gamedata/journal.h"

namespace kv {

namespace {
// Below the help line, inside the frame.
constexpr int kNoticeRow = 22;

void create_if_missing(GameDir& dir, std::string_view name) {
    if (!dir.exists(name)) dir.replace_with_empty(name);
}

// The file's records as `Records::load` reads them with `rule`, the file made empty where it
// is missing; a file that cannot be read counts as empty, its records as zeros.
template <typename Records>
Records load_or_zeros(GameDir& dir, std::string_view name, ShortFile rule, RecordsHeld& held) {
    skip_on_failure([&] { create_if_missing(dir, name); });
    Records records = Records::decode({});
    held = {};
    skip_on_failure([&] { records = Records::load(dir, rule, &held); });
    return records;
}

// An item without a value part: it opens `screen`, or leaves the menu when there is none.
MenuItem menu_entry(int row, std::string label, void (*screen)(ConfigSession&) = nullptr) {
    MenuItem item;
    item.row = row;
    item.label = std::move(label);
    item.blank_width = 25;
    if (screen != nullptr) item.enter = screen;
    return item;
}

MenuItem name_item(int row, std::string label, std::string prompt, FixedText<25>& field) {
    MenuItem item;
    item.row = row;
    item.label = std::move(label);
    item.value = [&field] { return text_value(field.text()); };
    item.enter = [&field, prompt = std::move(prompt)](ConfigSession& s) {
        enter_text(line_editor(s, prompt), field);
    };
    return item;
}
// The text with each of its lines broken at blanks into lines of at most `width` characters
// (a word longer than that is cut); each line ends with a line feed.
std::string wrap_at_blanks(std::string_view text, std::size_t width) {
    std::string wrapped;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view rest = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        do {
            std::size_t cut = rest.size();
            if (cut > width) {
                const std::size_t blank = rest.rfind(' ', width);
                cut = blank == std::string_view::npos || blank == 0 ? width : blank;
            }
            std::string_view line = rest.substr(0, cut);
            while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
            wrapped.append(line).push_back('\n');
            rest.remove_prefix(cut);
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        } while (!rest.empty());
    }
    return wrapped;
}
}  // namespace

std::string small_terminal_message(int columns, int rows) {
    const std::string text = "KVCONFIG needs a terminal of at least " +
                             std::to_string(kScreenCols) + " columns and " +
                             std::to_string(kScreenRows) + " rows; this one has " +
                             std::to_string(columns) + " columns and " + std::to_string(rows) +
                             " rows.\nEnlarge the window and start KVCONFIG again. Nothing was "
                             "changed.";
    return wrap_at_blanks(text, columns > 0 ? static_cast<std::size_t>(columns) : text.size());
}

void start_configuration(ConfigSession& session) {
    Screen& screen = session.screen;
    GameDir& dir = session.dir;
    screen.clear();
    screen.set_colour(colour::kWhite, colour::kLightBlue);
    draw_frame(screen, 1, 1, 80, 24, colour::kWhite, colour::kLightBlue);
    screen.move(1, 5);
    screen.write(" [ Korvane Configuration v0.09 ] ");

    // An interrupted night or save is rolled back before anything is read.
    std::string notice;
    bool warn = true;
    if (!session.opened) {
        std::optional<OpenGame> game = lock_and_recover_interrupted_run(dir);
        if (!game) throw RunError(err::kGameInUse, "the game is in use by another program");
        session.opened.emplace(std::move(*game));
    }
    if (const std::optional<RunError>& e = session.opened->failed) {
        notice =
            "WARNING: Error number " + num_text(e->code()) + " ! - interrupted run not undone.";
    } else {
        notice = recovery_line(session.opened->recovery);
        warn = session.opened->recovery.outcome != Recovery::Outcome::kUndone;
    }
    if (!notice.empty()) {
        screen.set_colour(warn ? colour::kLightRed : colour::kYellow, colour::kLightBlue);
        screen.move(kNoticeRow, 5);
        screen.write(std::string_view(notice).substr(0, 74));
        session.notice = notice;
    }

    if (!skip_on_failure([&] { session.config = GameConfig::load(dir); })) {
        session.config = GameConfig::defaults();
        skip_on_failure([&] { session.config.store(dir); });
    }

    RecordsHeld held;
    session.game = load_or_zeros<GameRecord>(dir, kGameFile, ShortFile::kZeros, held);
    if (held.bytes < kGameRecordSize) session.game.apply_defaults();

    // A slot whose record the file does not hold in full (a short or damaged file) is an
    // empty slot, as a new game makes it: its zero bytes would read as an empire with no name.
    session.players = load_or_zeros<PlayerTable>(dir, kPlayerFile, ShortFile::kWholeRecords, held);
    for (std::size_t slot = held.records + 1; slot <= kSlotCount; ++slot) {
        empty_slot(session.players[static_cast<int>(slot)]);
    }

    session.treaties = load_or_zeros<TreatyMatrix>(dir, kTreatyFile, ShortFile::kZeros, held);

    screen.set_colour(colour::kWhite, colour::kLightBlue);
    screen.move(21, 20);
    screen.write("Use NUMLOCK and Up/Down arrows to select");

    session.reset_new_game = true;
    session.computer_empire = true;
    session.current_item = 1;
}

std::vector<MenuItem> main_menu_items(ConfigSession& session) {
    GameRecord& g = session.game;
    MenuItem reset;
    reset.row = 8;
    reset.label = "Reset and create new game";
    reset.value = [&session] { return flag_value(session.reset_new_game); };
    reset.enter = [](ConfigSession& s) { s.reset_new_game = !s.reset_new_game; };

    MenuItem time_limit;
    time_limit.row = 9;
    time_limit.label = "Maximum time per player";
    time_limit.value = [&g] { return number_value(g.time_limit); };
    time_limit.enter = [&g](ConfigSession& s) {
        i16 entered = g.time_limit;
        if (enter_number(line_editor(s, "Maximum time limit per player:"), entered)) {
            g.time_limit = std::max<i16>(entered, 0);
        }
    };

    return {
        name_item(6, "Name of Sysop", "Name of Sysop:", g.sysop_name),
        name_item(7, "Name of BBS System", "Name of BBS system:", g.bbs_name),
        reset,
        time_limit,
        menu_entry(11, "File paths / Communications", file_paths_screen),
        menu_entry(14, "Starting player variables", player_variables_screen),
        menu_entry(15, "Starting game variables", game_variables_screen),
        menu_entry(16, "Starting supply prices", supply_prices_screen),
        menu_entry(18, "Exit"),
    };
}

bool main_menu(ConfigSession& session) {
    Screen& screen = session.screen;
    const std::vector<MenuItem> items = main_menu_items(session);
    int& current = session.current_item;
    auto at = [&](int n) -> const MenuItem& { return items.at(static_cast<std::size_t>(n - 1)); };

    draw_menu_screen(screen, items, current);
    for (;;) {
        std::string key = next_key(session);
        if (move_highlight(screen, items, current, key)) continue;
        if (key == " ") {
            return false;
        } else if (key == "\r") {
            const MenuItem& item = at(current);
            if (!item.enter) return true;  // "Exit"
            item.enter(session);
            if (item.value) {
                // A setting changed in place.
                draw_item_normal(screen, item);
                draw_item_highlighted(screen, item);
            } else {
                // Back from a settings screen, which drew over the menu.
                draw_menu_screen(screen, items, current);
            }
        }
    }
}

// With "Reset and create new game" on, the save empties every slot: the question's box says
// how many empires that removes, and how a save is taken back. A game without empires gets
// nothing more. The line belongs to the question: the save clears it before it draws.
constexpr int kRemovalRow = 18;
constexpr int kRemovalCol = 11;
constexpr std::size_t kRemovalWidth = 63;  // to the box's last column inside its border

void show_removal(ConfigSession& session) {
    if (!session.reset_new_game) return;
    int empires = 0;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        if (!session.players[slot].is_empty()) ++empires;
    }
    if (empires == 0) return;
    session.screen.set_colour(colour::kYellow, colour::kBlack);
    session.screen.move(kRemovalRow, kRemovalCol);
    session.screen.write("This save removes " + std::to_string(empires) +
                         (empires == 1 ? " empire" : " empires") +
                         " (KVDATA restore takes a save back)");
}

void clear_removal(Screen& screen) {
    screen.set_colour(colour::kWhite, colour::kBlack);
    screen.move(kRemovalRow, kRemovalCol);
    screen.write(std::string(kRemovalWidth, ' '));
}

int save_question(ConfigSession& session) {
    Screen& screen = session.screen;
    draw_frame(screen, 7, 4, 74, 20, colour::kWhite, colour::kBlack);
    show_removal(session);
    screen.set_colour(colour::kYellow, colour::kLightBlue);
    screen.move(23, 5);
    screen.write("  Do you wish to save the configuration information? (Y/N): ");
    for (;;) {
        std::string key = next_key(session);
        for (char& c : key) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        if (key == "Y") {
            screen.set_colour(colour::kWhite, colour::kLightBlue);
            screen.write_line("Yes.");
            const int row = screen.row();
            const int col = screen.col();
            clear_removal(screen);
            screen.set_colour(colour::kWhite, colour::kLightBlue);
            screen.move(row, col);
            bool saved = save_game(session);
            screen.move(25, 1);
            return saved ? kExitDone : kExitSaveFailed;
        }
        if (key == "N") {
            screen.set_colour(colour::kWhite, colour::kLightBlue);
            screen.write_line("No.");
            return kExitDone;
        }
    }
}

int run_configuration(ConfigSession& session) {
    start_configuration(session);
    int status = kExitDone;
    try {
        if (main_menu(session)) status = save_question(session);
    } catch (const InputEnded&) {
        status = session.keys.interrupted() ? kExitInterrupted : kExitInputEnded;
    }
    session.screen.present();
    return status;
}

}  // namespace kv
