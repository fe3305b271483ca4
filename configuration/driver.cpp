#include "configuration/driver.h"

#include <algorithm>
#include <string>

#include "configuration/save.h"
#include "configuration/settings_screens.h"
#include "console/progress.h"
#include "gamedata/journal.h"

namespace kv {

namespace {
constexpr int kFirstScreenItem = 5;
constexpr int kExitItem = 9;
// Below the help line, inside the frame.
constexpr int kNoticeRow = 22;

void create_if_missing(const GameDir& dir, std::string_view name) {
    if (!dir.exists(name)) dir.truncate(name);
}

// The file's records (its first `size` bytes) and their number; a file that cannot be read
// counts as empty.
std::size_t read_file(const GameDir& dir, std::string_view name, std::size_t size,
                      std::vector<std::uint8_t>& bytes) {
    skip_on_failure([&] { create_if_missing(dir, name); });
    bytes.clear();
    skip_on_failure([&] {
        if (auto read = dir.read_head(name, size)) bytes = std::move(*read);
    });
    return bytes.size();
}

MenuItem menu_entry(int row, std::string label) {
    MenuItem item;
    item.row = row;
    item.label = std::move(label);
    item.blank_width = 25;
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
}  // namespace

void start_configuration(ConfigSession& session) {
    Screen& screen = session.screen;
    const GameDir& dir = session.dir;
    screen.clear();
    screen.set_colour(15, 9);
    draw_frame(screen, 1, 1, 80, 24, 15, 9);
    screen.move(1, 5);
    screen.write(" [ Korvane Configuration v0.09 ] ");

    // An interrupted night or save is rolled back before anything is read.
    std::string notice;
    bool warn = true;
    try {
        const Recovery recovery = recover_interrupted_night(dir);
        notice = recovery_line(recovery);
        warn = recovery.outcome == Recovery::Outcome::kSetAside;
    } catch (const RunError& e) {
        notice = "WARNING: Error number " + num_text(e.code()) + " ! - interrupted run not undone.";
    }
    if (!notice.empty()) {
        screen.set_colour(warn ? 12 : 14, 9);
        screen.move(kNoticeRow, 5);
        screen.write(std::string_view(notice).substr(0, 74));
        session.notice = notice;
    }

    if (!skip_on_failure([&] { session.config = GameConfig::load(dir); })) {
        session.config = GameConfig::defaults();
        skip_on_failure([&] { session.config.store(dir); });
    }

    std::vector<std::uint8_t> bytes;
    std::size_t game_bytes = read_file(dir, kGameFile, kGameRecordSize, bytes);
    session.game = GameRecord::decode(bytes);
    if (game_bytes < kGameRecordSize) session.game.apply_defaults();

    std::size_t player_bytes = read_file(dir, kPlayerFile, kSlotCount * kPlayerRecordSize, bytes);
    session.players = PlayerTable::decode(bytes);
    if (player_bytes < kPlayerRecordSize) {
        for (int slot = 1; slot <= kSlotCount; ++slot) session.players[slot].name = "*";
    }

    read_file(dir, kTreatyFile, kTreatyCount * kTreatyRecordSize, bytes);
    session.treaties = TreatyMatrix::decode(bytes);

    screen.set_colour(15, 9);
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

    std::vector<MenuItem> items{
        name_item(6, "Name of Sysop", "Name of Sysop:", g.sysop_name),
        name_item(7, "Name of BBS System", "Name of BBS system:", g.bbs_name),
        reset,
        time_limit,
        menu_entry(11, "File paths / Communications"),
        menu_entry(14, "Starting player variables"),
        menu_entry(15, "Starting game variables"),
        menu_entry(16, "Starting supply prices"),
        menu_entry(18, "Exit"),
    };
    items[4].enter = file_paths_screen;
    items[5].enter = player_variables_screen;
    items[6].enter = game_variables_screen;
    items[7].enter = supply_prices_screen;
    return items;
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
            if (current == kExitItem) return true;
            at(current).enter(session);
            if (current >= kFirstScreenItem) {
                draw_menu_screen(screen, items, current);
            } else {
                draw_item_normal(screen, at(current));
                draw_item_highlighted(screen, at(current));
            }
        }
    }
}

int save_question(ConfigSession& session) {
    Screen& screen = session.screen;
    draw_frame(screen, 7, 4, 74, 20, 15, 0);
    screen.set_colour(14, 9);
    screen.move(23, 5);
    screen.write("  Do you wish to save the configuration information? (Y/N): ");
    for (;;) {
        std::string key = next_key(session);
        for (char& c : key) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        if (key == "Y") {
            screen.set_colour(15, 9);
            screen.write_line("Yes.");
            bool saved = save_game(session);
            screen.move(25, 1);
            return saved ? kExitDone : kExitSaveFailed;
        }
        if (key == "N") {
            screen.set_colour(15, 9);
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
        status = kExitInputEnded;
    }
    session.screen.present();
    return status;
}

}  // namespace kv
