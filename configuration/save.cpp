// Saving starts a new game period: the slots are prepared as switched, and the configuration,
// player, treaty and game files are written together with fresh lottery, covert-operation,
// news and score files, seven steps with a task line each inside the empty menu box.
//
// A file that cannot be written is skipped and the rest are still written; the screen then
// says which files failed in place of "Configuration Complete!".
#include "configuration/save.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configuration/slots.h"
#include "console/progress.h"
#include "gamedata/game_catalogue.h"
#include "gamedata/game_change.h"
#include "gamedata/lotto_pool.h"
#include "gamedata/message_files.h"
#include "gamedata/numbers.h"
#include "gamedata/queue_files.h"
#include "gamedata/score_history.h"

namespace kv {

namespace {

// The save screen's task lines: label at column 15 in yellow, brackets in light red, the
// spinner at column 50, all on black.
constexpr i16 kLabelColumn = 15;
constexpr i16 kBackground = colour::kBlack;
constexpr i16 kResultRow = 14;
constexpr i16 kResultColour = colour::kLightRed;
// Inside the menu box (columns 7..74) from the label column on.
constexpr std::size_t kResultWidth = 59;
constexpr i16 kLastResultRow = 19;

class SaveStep {
  public:
    SaveStep(Screen& screen, i16 row, std::string_view label) : screen_(screen), row_(row) {
        screen_.set_colour(colour::kYellow, kBackground);
        screen_.move(row_, kLabelColumn);
        screen_.write(label.substr(0, 34));
        screen_.set_colour(colour::kLightRed, kBackground);
        screen_.write("[ ]");
        show_progress(screen_, row_, kLabelColumn, counter_, kBackground);
    }
    void tick() {
        counter_ = static_cast<i16>(counter_ + 1);  // show_progress keeps it within 1..4
        show_progress(screen_, row_, kLabelColumn, counter_, kBackground);
    }
    void finish() {
        counter_ = 100;
        show_progress(screen_, row_, kLabelColumn, counter_, kBackground);
    }

  private:
    Screen& screen_;
    i16 row_;
    i16 counter_ = 1;
};

// Turns the spinner once for every value drawn, that is for every prize placed in the pool.
class TickingRandom final : public Random {
  public:
    TickingRandom(Random& inner, SaveStep& step) : inner_(inner), step_(step) {}
    double next() override {
        double r = inner_.next();
        step_.tick();
        return r;
    }
    void seed(std::uint32_t seed) override { inner_.seed(seed); }

  private:
    Random& inner_;
    SaveStep& step_;
};

class WriteOut {
  public:
    // With `write` false nothing is written and every file counts as failed.
    WriteOut(ConfigSession& session, bool write) : s_(session), dir_(session.dir), write_(write) {}

    void run() {
        configuration();
        players();
        treaties();
        game();
        lotteries();
        covert_operations();
        news_and_scores();
    }

    // Every file the save set out to write, in order.
    const std::vector<std::string>& files() const { return files_; }

  private:
    // One file operation: on failure it is skipped and the file noted; either way the
    // spinner turns.
    template <typename Operation>
    void attempt(SaveStep& step, std::string_view file, Operation&& operation) {
        if (std::find(files_.begin(), files_.end(), file) == files_.end())
            files_.emplace_back(file);
        try {
            if (!write_) throw RunError(err::kDeviceIo, "not written");
            operation();
        } catch (const RunError&) {
            auto& failed = s_.failed_files;
            if (std::find(failed.begin(), failed.end(), file) == failed.end()) {
                failed.emplace_back(file);
            }
        }
        step.tick();
    }

    void create_text(SaveStep& step, std::string_view file, const std::vector<std::string>& lines) {
        attempt(step, file, [&] {
            TextWriter out(dir_, file, TextWriter::Mode::kReplace);
            for (const std::string& line : lines) out.line(line);
            out.close();
        });
    }

    void create_empty(SaveStep& step, std::string_view file) {
        attempt(step, file, [&] { dir_.replace_with_empty(file); });
    }

    std::vector<std::string> masthead(std::string_view headline, std::string_view colour) const {
        return {std::string(colour) + "Ruz Eza Ziriv Ovevi",
                "As of " + date_text(s_.clock.today()),
                "===================",
                std::string(headline),
                "----------------",
                " ",
                " "};
    }

    void configuration() {
        SaveStep step(s_.screen, 6, "Writing game configuration...............................");
        attempt(step, kConfigFile, [&] { s_.config.store(dir_); });
        step.finish();
    }

    void players() {
        SaveStep step(s_.screen, 7, "Writing player files.................................");
        attempt(step, kPlayerFile, [&] { s_.players.store(dir_); });
        step.finish();
    }

    void treaties() {
        SaveStep step(s_.screen, 8, "Writing treaty files.................................");
        attempt(step, kTreatyFile, [&] { s_.treaties.store(dir_); });
        step.finish();
    }

    void game() {
        SaveStep step(s_.screen, 9, "Writing game files.................................");
        attempt(step, kGameFile, [&] { s_.game.store(dir_); });
        step.finish();
    }

    void lotteries() {
        SaveStep step(s_.screen, 10, "Writing lottery files.................................");
        create_empty(step, kPick8File);
        create_empty(step, kJackpotFile);
        // A fresh pool over no prizes at all; the generator starts from its fixed state in
        // every run, so every save writes the same pool.
        LottoPool pool;
        TickingRandom random(s_.random, step);
        draw_new_pool(pool, random);
        pool.next_ticket = 1;
        attempt(step, kLottoPoolFile, [&] { pool.store(dir_); });
        step.finish();
    }

    void covert_operations() {
        // Both are read only by the playing program; the queue itself is emptied with the
        // news below.
        SaveStep step(s_.screen, 11,
                      "Clearing galactic operations.................................");
        create_text(step, kGalaxyFile, {item_text(0)});
        create_empty(step, kSabotageRecordFile);
        step.finish();
    }

    void news_and_scores() {
        SaveStep step(s_.screen, 12, "Clearing galactic news.................................");
        create_text(step, kTodayNewsAsc, masthead("Korvane reset", ""));

        // Today's ANSI news is opened, then the covert-operation queue emptied, then the news
        // written.
        std::optional<TextWriter> news_ans;
        attempt(step, kTodayNewsAns,
                [&] { news_ans.emplace(dir_, kTodayNewsAns, TextWriter::Mode::kReplace); });
        create_empty(step, kCovertQueueFile);
        if (news_ans) {
            attempt(step, kTodayNewsAns, [&] {
                for (const std::string& line : masthead("Korvane reset", ansi::kBrightRed)) {
                    news_ans->line(line);
                }
                news_ans->close();
            });
        }

        create_text(step, kYesterdayNewsAsc, masthead("Korvane terminated", ""));
        create_text(step, kYesterdayNewsAns, masthead("Korvane terminated", ansi::kBrightRed));

        const std::string nobody = "Sorry.... No one is playing yet! JOIN!!!!";
        create_text(step, s_.config.score_path + ".ASC", {nobody});
        create_text(step, s_.config.score_path + ".ANS", {nobody});
        // A new game starts a new score history; the last game's is kept as KVHIST.OLD, the
        // file named when the rename fails.
        if (s_.reset_new_game) {
            attempt(step, kOldHistoryFile, [&] { dir_.rename(kHistoryFile, kOldHistoryFile); });
        }

        create_text(step, kLastScoresAsc, {"", "(No Scores...)"});
        create_text(step, kLastScoresAns, {"", std::string(ansi::kBrightRed) + "(No Scores...)"});

        const std::string top = "The following are the top players EVER:";
        create_text(step, kTopAsc, {"", top, "", ""});
        create_text(step, kTopAns, {"", std::string(ansi::kBrightRed) + top, "", ""});
        step.finish();
    }

    ConfigSession& s_;
    GameDir& dir_;
    bool write_;
    std::vector<std::string> files_;
};

// The failure line and the names of the files that failed, wrapped inside the box from the
// label column on; what does not fit ends in "...".
void show_failure(Screen& screen, const std::vector<std::string>& failed) {
    std::vector<std::string> rows{"Configuration NOT saved completely! Not written:"};
    for (std::size_t i = 0; i < failed.size(); ++i) {
        std::string item = failed[i] + (i + 1 < failed.size() ? "," : "");
        if (rows.back().size() + 1 + item.size() > kResultWidth) rows.emplace_back();
        if (!rows.back().empty()) rows.back() += ' ';
        rows.back() += item;
    }
    const std::size_t fit = static_cast<std::size_t>(kLastResultRow - kResultRow + 1);
    if (rows.size() > fit) {
        rows.resize(fit);
        rows.back() = rows.back().substr(0, kResultWidth - 3) + "...";
    }
    screen.set_colour(kResultColour, screen.bg());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        screen.move(kResultRow + static_cast<int>(i), kLabelColumn);
        screen.write(std::string_view(rows[i]).substr(0, kResultWidth));
    }
}

}  // namespace

bool save_game(ConfigSession& session) {
    if (session.reset_new_game) empty_all_slots(session.players);
    if (session.computer_empire) create_computer_empire(session.players, session.game);

    session.failed_files.clear();
    // The save replaces many files: under a journal, so that a save cut short by a crash is
    // rolled back at the next start and the next night never runs on a mix of old and new.
    // A journal that cannot be written means nothing is saved.
    // Before that, the game as it was is kept in a snapshot (by "save"), so that a save that
    // emptied the slots of a live game can be taken back (KVDATA restore); a snapshot that
    // cannot be made means nothing is saved either.
    std::optional<GameChange> change;
    try {
        change.emplace(session.dir, RunKind::kSave, session.clock, linked_files(kLinkedBySave));
    } catch (const RunError&) {
        session.failed_files.emplace_back(kJournalFile);
    }
    if (change) {
        try {
            change->begin();
        } catch (const RunError&) {
            session.failed_files.emplace_back(kBackupFolder);
            try {
                change->undo();
            } catch (const RunError&) {
            }
            change.reset();
        }
    }
    WriteOut out(session, change.has_value());
    out.run();
    if (change) {
        try {
            change->commit();
        } catch (const RunError&) {
            // Not flushed to the end: every file is put back, and none counts as written.
            try {
                change->undo();
            } catch (const RunError&) {
            }
            session.failed_files = out.files();
            session.failed_files.insert(session.failed_files.begin(), kJournalFile);
        }
    }
    if (session.failed_files.empty()) {
        session.screen.set_colour(kResultColour, session.screen.bg());
        session.screen.move(kResultRow, kLabelColumn);
        session.screen.write("Configuration Complete!");
        session.screen.present();
        return true;
    }
    show_failure(session.screen, session.failed_files);
    session.screen.present();
    return false;
}

}  // namespace kv
