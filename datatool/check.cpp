#include "datatool/check.h"

#include <array>
#include <functional>
#include <optional>
#include <set>

#include "console/cp437.h"
#include "datatool/show.h"
#include "gamedata/game_catalogue.h"
#include "gamedata/game_record.h"
#include "gamedata/journal.h"
#include "gamedata/lotto_pool.h"
#include "gamedata/message_files.h"
#include "gamedata/player_record.h"
#include "gamedata/queue_files.h"
#include "gamedata/score_history.h"
#include "gamedata/snapshot_list.h"
#include "gamedata/text_items.h"
#include "gamedata/treaty_matrix.h"

namespace kv {

namespace {

using Severity = Finding::Severity;

std::string stops(int code) {
    return "tonight's night stops with error " + std::to_string(code) +
           " and leaves every file as it was";
}

struct Checker {
    const GameDir& dir;
    std::vector<Finding> found;
    std::set<std::string> irregular;  // found to be no regular file: said once, nothing more
    std::string unreadable;           // a file the snapshot step found unreadable, said once
    // Slots that the queue's entries, the super-jackpot's tickets or the bank's presidency
    // name: the night may write to their message files even when they are empty.
    std::set<int> named_slots;

    void warn(std::string file, std::string where, std::string message) {
        if (irregular.contains(file)) return;
        found.push_back(
            {std::move(file), std::move(where), Severity::kWarning, std::move(message)});
    }
    void error(std::string file, std::string where, std::string message) {
        if (irregular.contains(file)) return;
        found.push_back({std::move(file), std::move(where), Severity::kError, std::move(message)});
    }

    // Runs `read`; a file that cannot be read as the night reads it is an error.
    bool readable(const std::string& file, const std::function<void()>& read) {
        try {
            read();
            return true;
        } catch (const RunError& e) {
            if (file != unreadable) {
                error(file, "",
                      std::string("cannot be read (") + e.what() + "): " + stops(e.code()));
            }
            return false;
        }
    }

    // A file that the night replaces (or makes) as a whole, or appends to (`replaced` false):
    // an error when it could not be written. `when` says when the night writes it, for a file
    // it does not always write.
    void writable(const std::string& file, bool replaced, const std::string& when = "") {
        try {
            dir.check_writable(file, replaced);
        } catch (const RunError& e) {
            error(file, "",
                  std::string("cannot be written (") + e.what() +
                      "): " + (when.empty() ? "" : when + ", ") + stops(e.code()));
        }
    }

    // A record file of `size` bytes that the night must find whole; its records when it did.
    template <typename Records>
    std::optional<Records> whole_records(const char* file, std::size_t size) {
        std::optional<Records> records;
        RecordsHeld held;
        if (!readable(file,
                      [&] { records = Records::load(dir, ShortFile::kWholeRecords, &held); })) {
            return std::nullopt;
        }
        if (!held.found) {
            error(file, "", "missing: " + stops(err::kFileNotFound));
            return std::nullopt;
        }
        if (held.bytes < size) {
            error(file, "byte " + std::to_string(held.bytes),
                  "ends here, short of its " + std::to_string(size) +
                      " bytes: " + stops(err::kInputPastEnd));
            return std::nullopt;
        }
        writable(file, true);
        return records;
    }

    // A record file that the night reads as zeros where it is missing or short, and writes in
    // full.
    template <typename Records>
    void records_or_zeros(const char* file, std::size_t size, const std::string& zeros) {
        RecordsHeld held;
        if (!readable(file, [&] { Records::load(dir, ShortFile::kZeros, &held); })) return;
        if (!held.found) {
            warn(file, "", "missing: the night reads " + zeros + " and writes the file in full");
            writable(file, true);
            return;
        }
        if (held.bytes < size) {
            warn(file, "byte " + std::to_string(held.bytes),
                 "ends here, short of its " + std::to_string(size) + " bytes: the night reads " +
                     zeros + " for the rest and writes the file in full");
        }
        writable(file, true);
    }

    // A FIFO, a device or a socket at a game file's name: the night stops on it at once.
    void irregular_files() {
        for (const IrregularFile& f : irregular_game_files(dir)) {
            error(f.name, "", std::string(f.error.what()) + ": " + stops(f.error.code()));
            irregular.insert(f.name);
        }
    }

    void journal() {
        if (dir.exists(kSetAsideJournalFile)) {
            warn(kSetAsideJournalFile, "",
                 "a journal set aside by an earlier start: an interrupted run that was not undone "
                 "because the game was played since; the night leaves it alone (remove it once "
                 "the game is known to be sound)");
        }
        if (!dir.exists(kJournalFile)) return;
        try {
            const Recovery waiting = inspect_interrupted_run(dir);
            switch (waiting.outcome) {
                case Recovery::Outcome::kUndone:
                    warn(kJournalFile, "",
                         "an interrupted " + waiting.what +
                             " waits to be rolled back: the night undoes it first, so the files "
                             "it changed are checked here as they stand, before the undo");
                    break;
                case Recovery::Outcome::kSetAside:
                    warn(kJournalFile, "",
                         "an interrupted " + waiting.what +
                             " cannot be undone, the game was played since: the night sets the "
                             "journal aside as " +
                             kSetAsideJournalFile + " and runs on the files as they stand");
                    break;
                case Recovery::Outcome::kForeign:
                    warn(kJournalFile, "",
                         "names " + waiting.outside +
                             ", outside the game: it is not this game's journal; the night sets "
                             "it aside as " +
                             kSetAsideJournalFile + " and undoes nothing");
                    break;
                case Recovery::Outcome::kNothing:
                    warn(kJournalFile, "",
                         "left by a run cut short as it began, before any change: the night "
                         "removes it");
                    break;
            }
        } catch (const RunError& e) {
            error(kJournalFile, "",
                  std::string("cannot be rolled back (") + e.what() + "): " + stops(e.code()) +
                      "; so does every Korvane program until the journal is mended");
        }
    }

    // What the night does before it reads a file: it opens its journal, then takes its
    // snapshot of the game.
    void opening() {
        if (const std::optional<std::filesystem::path> taken = taken_journal_name(dir)) {
            error(taken->filename().string(), "",
                  "a folder, where the night keeps each file it replaces under this name: " +
                      stops(err::kPermissionDenied));
        }
        if (const std::optional<SnapshotRefusal> refused = snapshot_refusal(dir)) {
            if (refused->file != kBackupFolder) unreadable = refused->file;
            error(refused->file, "",
                  std::string("the night's snapshot of the game cannot be taken (") +
                      refused->error.what() + "): " + stops(refused->error.code()));
        }
    }

    std::optional<GameConfig> config() {
        try {
            return GameConfig::load(dir);
        } catch (const RunError& e) {
            if (e.code() == err::kFileNotFound) {
                error(kConfigFile, "", "missing: " + stops(e.code()));
            } else if (e.code() == err::kInputPastEnd) {
                error(kConfigFile, "",
                      "holds fewer than two items (the score path and the DORINFO1.DEF path): " +
                          stops(e.code()));
            } else {
                error(kConfigFile, "",
                      std::string("cannot be read (") + e.what() + "): " + stops(e.code()));
            }
            return std::nullopt;
        }
    }

    void score_bulletin(const GameConfig& cfg) {
        std::optional<std::string> missing;
        try {
            missing = cfg.missing_score_folder(dir);
        } catch (const RunError& e) {
            error(kConfigFile, "line 1, score path",
                  std::string("cannot be a path (") + e.what() + "): " + stops(e.code()));
            return;
        }
        if (missing) {
            error(kConfigFile, "line 1, score path",
                  "\"" + cfg.score_path + "\": no folder for " + *missing + ": " +
                      stops(err::kPathNotFound));
            return;
        }
        for (const char* ext : {".ASC", ".ANS"}) writable(cfg.score_path + ext, true);
    }

    void game_record() {
        const std::optional<GameRecord> game =
            whole_records<GameRecord>(kGameFile, kGameRecordSize);
        if (!game) return;
        if (PlayerTable::valid_slot(game->bank_president)) named_slots.insert(game->bank_president);
        if (game->bank_president < 0 || game->bank_president > kSlotCount) {
            warn(kGameFile, "byte 104, field bank_president",
                 std::to_string(game->bank_president) +
                     " names no slot: the bank's check of its president passes it over");
        }
    }

    std::optional<PlayerTable> players() {
        return whole_records<PlayerTable>(kPlayerFile, kSlotCount * kPlayerRecordSize);
    }

    // A text file that the night reads item by item and then replaces or empties; a missing one
    // is a warning with `missing`.
    void text_file(const std::string& file, const std::string& missing,
                   const std::function<void(TextItemReader&)>& read) {
        if (!dir.exists(file)) {
            if (!missing.empty()) warn(file, "", "missing: " + missing);
            writable(file, true);
            return;
        }
        if (!readable(file, [&] {
                TextItemReader reader(dir, file);
                read(reader);
            })) {
            return;
        }
        writable(file, true);
    }

    static void all_items(TextItemReader& reader) {
        while (!reader.only_blanks_left()) reader.read_item_pieces([](std::string_view) {});
    }

    // Entries of N items, each checked by `check` (given the entry's items and where it begins),
    // as the night reads them; an entry cut short by the end is a finding of its own.
    template <std::size_t N>
    void entries(const std::string& file, const char* kind, TextItemReader& reader,
                 const std::function<void(const std::array<i16, N>&, const std::string&)>& check) {
        std::array<std::optional<i16>, N> items;
        for (int number = 1; !reader.only_blanks_left(); ++number) {
            const std::string where = "byte " + std::to_string(reader.offset()) + ", " + kind +
                                      " " + std::to_string(number);
            if (!read_entry_items(reader, items)) {
                warn(file, where,
                     "fewer than " + std::to_string(N) +
                         " items, cut short by the end of the file: the night passes it over, "
                         "and empties the file all the same");
                return;
            }
            std::array<i16, N> values{};
            bool numbers = true;
            for (std::size_t i = 0; i < N && numbers; ++i) {
                if (!items[i]) {
                    warn(file, where + ", item " + std::to_string(i + 1),
                         std::string("not a number from -32768 to 32767: the night skips the ") +
                             kind);
                    numbers = false;
                }
                values[i] = items[i].value_or(0);
            }
            if (numbers) check(values, where);
        }
    }

    void covert_queue() {
        text_file(
            kCovertQueueFile, "the night takes it for an empty queue and creates it empty",
            [&](TextItemReader& reader) {
                entries<kCovertEntryItems>(
                    kCovertQueueFile, "entry", reader,
                    [&](const std::array<i16, kCovertEntryItems>& e, const std::string& where) {
                        static constexpr std::array<const char*, 3> kWhat = {
                            "attacker", "target", "instigator (operation code less 100)"};
                        const auto stray = covert_entry_stray_slot(e[0], e[1], e[2]);
                        if (!stray) {
                            named_slots.insert({e[0], e[1]});
                            if (e[2] > 100) named_slots.insert(e[2] - 100);
                            return;
                        }
                        const int slot = *stray == 2 ? e[2] - 100 : e[*stray];
                        warn(kCovertQueueFile, where + ", item " + std::to_string(*stray + 1),
                             std::string(kWhat[*stray]) + " " + std::to_string(slot) +
                                 " is not a slot from 1 to 20: the night skips the entry");
                    });
            });
    }

    // `any_slot`: a winning ticket is paid, and its buyer told, whether the slot is in play or
    // not (the super-jackpot).
    template <std::size_t N>
    void tickets(const char* file, bool any_slot) {
        text_file(file, "the night takes it for a file without tickets and creates it empty",
                  [&](TextItemReader& reader) {
                      entries<N>(file, "ticket", reader,
                                 [&](const std::array<i16, N>& t, const std::string& where) {
                                     if (PlayerTable::valid_slot(t[0])) {
                                         if (any_slot) named_slots.insert(t[0]);
                                         return;
                                     }
                                     warn(file, where + ", item 1",
                                          "buyer " + std::to_string(t[0]) +
                                              " is not a slot from 1 to 20: the night skips the "
                                              "ticket");
                                 });
                  });
    }

    void message_files(const PlayerTable* players) {
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            // The night never reads or writes the files of an empty slot that nothing names.
            if (players && (*players)[slot].is_empty() && !named_slots.contains(slot)) continue;
            const bool computer = slot == 1 && players && players->slot1_is_computer_empire();
            for (const char* ext : kSlotExtensions) {
                const std::string file = message_file_name(slot, ext);
                if (!dir.exists(file)) continue;
                const bool messages = slot_file_kind(ext) == FileKind::kAppended;
                // A tap of communications reads a slot's message files.
                if (messages && !readable(file, [&] {
                        TextItemReader reader(dir, file);
                        reader.copy_lines([](std::string_view) {});
                    })) {
                    continue;
                }
                if (computer) {
                    writable(file, true, "the computer empire's turn empties it");
                } else if (messages) {
                    writable(file, false, "at the first message to slot " + std::to_string(slot));
                }
            }
        }
    }
};

}  // namespace

std::vector<Finding> check_game(const GameDir& dir) {
    Checker c{dir, {}, {}, {}, {}};
    c.irregular_files();
    c.journal();
    c.opening();
    if (const std::optional<GameConfig> cfg = c.config()) c.score_bulletin(*cfg);
    c.game_record();
    const std::optional<PlayerTable> players = c.players();
    c.records_or_zeros<TreatyMatrix>(kTreatyFile, kTreatyCount * kTreatyRecordSize,
                                     "every missing treaty as 0 days");
    for (const char* today : {kTodayNewsAsc, kTodayNewsAns}) {
        c.text_file(today, "today's news: the night starts yesterday's edition empty",
                    Checker::all_items);
    }
    for (const char* yesterday : {kYesterdayNewsAsc, kYesterdayNewsAns}) {
        c.writable(yesterday, true);
    }
    c.writable(kTraceFile, true);  // the planet phase's trace
    c.covert_queue();
    c.records_or_zeros<LottoPool>(kLottoPoolFile, kLottoPoolSize,
                                  "the missing lotto tickets as blanks");
    c.tickets<kPick8TicketItems>(kPick8File, false);
    c.tickets<kJackpotTicketItems>(kJackpotFile, true);
    c.message_files(players ? &*players : nullptr);
    // The history gains rows only when a slot is occupied.
    if (players && !show_rows(*players).empty()) c.writable(kHistoryFile, false);
    // Someone's link among the snapshots: every run leaves it alone, never follows it.
    for (const std::string& link : backup_links(dir)) {
        c.warn(link, "",
               "a link, not a snapshot: no run lists, follows or restores it; remove it "
               "(that removes the link alone, not what it leads to)");
    }
    return c.found;
}

namespace {
const char* severity_name(Severity s) {
    return s == Severity::kError ? "error" : "warning";
}
}  // namespace

std::string check_text(const std::vector<Finding>& findings, Charset charset) {
    std::string out;
    std::size_t errors = 0;
    for (const Finding& f : findings) {
        out += shown_text(f.file, charset) + ": ";
        if (!f.where.empty()) out += f.where + ": ";
        out +=
            std::string(severity_name(f.severity)) + ": " + shown_text(f.message, charset) + "\n";
        if (f.severity == Severity::kError) ++errors;
    }
    const std::size_t warnings = findings.size() - errors;
    if (findings.empty()) return "Nothing found: tonight's night will read every file.\n";
    out += std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
           std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") +
           (errors > 0 ? ": tonight's night would stop.\n" : ": tonight's night will cope.\n");
    return out;
}

nlohmann::ordered_json check_json(const std::vector<Finding>& findings) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Finding& f : findings) {
        list.push_back({{"file", cp437_to_utf8(f.file)},
                        {"where", f.where},
                        {"severity", severity_name(f.severity)},
                        {"message", cp437_to_utf8(f.message)}});
    }
    return list;
}

}  // namespace kv
