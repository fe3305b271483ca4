/*
 * Builds the lists of a game's files from the fixed table, the numbered slots, the history names
 * found in the folder and the score path in the settings. possible_game_files gives the
 * candidates, existing_files narrows them to those that are there, and game_files joins the two;
 * irregular_game_files goes through the same candidates for things that are neither file nor
 * folder. The order of the candidates matters, since the first of two names for one file is the
 * one kept. Nothing is remembered between calls.
 */
#include "gamedata/game_catalogue.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "gamedata/file_system.h"

namespace kv {
namespace fs = std::filesystem;

namespace {

bool is_file(const fs::path& path) {
    std::error_code ec;
    // Follows links, so a link to a regular file counts. An error gives false: what cannot be
    // looked at is treated as not there.
    return fs::is_regular_file(path, ec);
}

}  // namespace

bool held_by_snapshot(FileKind kind) {
    // Names the kinds left out, so a kind added to the enum is kept by snapshots unless it is
    // excluded here.
    return kind != FileKind::kJournal && kind != FileKind::kLeague;
}

FileKind slot_file_kind(std::string_view extension) {
    // Any extension other than .TRT counts as appended text, even an unknown one, so callers
    // should pass one of kSlotExtensions.
    return upper_name(extension) == ".TRT" ? FileKind::kPlaying : FileKind::kAppended;
}

std::optional<FileKind> family_of(std::string_view name) {
    const std::string key = upper_name(name);
    // The prefix includes the dot: "kvhist.csv" belongs to the family, "KVHISTORY.TXT" does not.
    if (key.starts_with(kHistoryFamily)) return FileKind::kAppended;
    if (key.starts_with(kJournalFamily)) return FileKind::kJournal;
    return std::nullopt;
}

std::vector<std::string_view> linked_files(LinkedBy run) {
    std::vector<std::string_view> names;
    for (const CatalogueFile& f : kCatalogue) {
        // A bit test, as one file may be linked by both runs: kLinkedByNight gives the player,
        // game and treaty files, kLinkedBySave those and two more. The views point at the table's
        // own names, so they stay valid.
        if ((f.linked_by & run) != 0) names.emplace_back(f.name);
    }
    return names;
}

std::vector<std::string> message_twins() {
    std::vector<std::string> names;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        for (const char* ext : kSlotExtensions) {
            // Asks for the kind and not the extension, so a new slot extension of the appended
            // kind would be listed by itself.
            if (slot_file_kind(ext) == FileKind::kAppended)
                names.push_back(message_file_name(slot, ext));
        }
    }
    return names;
}

std::vector<std::string> catalogue_names(std::string_view score_path) {
    std::vector<std::string> names;
    for (const CatalogueFile& f : kCatalogue) names.emplace_back(f.name);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        for (const char* ext : kSlotExtensions) names.push_back(message_file_name(slot, ext));
    }
    names.emplace_back(kHistoryFile);
    names.emplace_back(kOldHistoryFile);
    for (const char* ext : {".ASC", ".ANS"}) names.push_back(std::string(score_path) + ext);
    return names;
}

std::vector<GameFile> possible_game_files(const GameDir& dir, const GameDir& settings) {
    std::vector<GameFile> files;
    const auto plain = [&](std::string name) { files.push_back({name, name}); };
    for (const CatalogueFile& f : kCatalogue) {
        if (held_by_snapshot(f.kind)) plain(f.name);
    }
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        for (const char* ext : kSlotExtensions) plain(message_file_name(slot, ext));
    }
    std::error_code ec;
    std::vector<std::string> history;
    // The error_code forms keep a folder that cannot be read from throwing; the loop just ends.
    for (fs::directory_iterator it(dir.root(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (family_of(name) == FileKind::kAppended) history.push_back(name);
    }
    // A directory gives its names in no fixed order; sorting makes the list the same each time.
    std::sort(history.begin(), history.end());
    for (std::string& name : history) plain(std::move(name));
    if (!is_file(settings.resolve(kConfigFile))) return files;
    try {
        const GameConfig config = GameConfig::load(settings);
        for (const char* ext : {".ASC", ".ANS"}) {
            std::string name = config.score_path + ext;
            // Either separator ends the folder part, whatever the system. A score path of
            // "C:\BBS\SCORES" gives the name "C:\BBS\SCORES.ASC", stored as "BULLETIN/SCORES.ASC";
            // without a folder both are the same.
            const std::size_t cut = name.find_last_of("/\\");
            if (cut == std::string::npos) {
                plain(name);
            } else {
                files.push_back({name, std::string(kBulletinFolder) + "/" + name.substr(cut + 1)});
            }
        }
    } catch (const RunError& e) {
        // No settings (or too few): no bulletin to keep. A file that cannot be read is an error.
        if (e.code() != err::kFileNotFound && e.code() != err::kInputPastEnd) throw;
    }
    return files;
}

std::vector<GameFile> existing_files(std::vector<GameFile> possible,
                                     const std::function<fs::path(const GameFile&)>& where,
                                     const std::function<bool(const fs::path&)>& is_one) {
    std::vector<GameFile> files;
    std::set<std::string> seen;
    for (GameFile& f : possible) {
        // A name no file can have (a score path with a NUL byte): the run reports it itself.
        if (f.name.find('\0') != std::string::npos) continue;
        const fs::path path = where(f);
        if (!is_one(path)) continue;
        // Reached only by files that are there, so a missing name never blocks a later one. If the
        // score path is "TNEWS", TNEWS.ASC comes up twice and the earlier entry, the news, is
        // kept.
        if (!seen.insert(file_key(path)).second) continue;
        files.push_back(std::move(f));
    }
    return files;
}

std::vector<GameFile> game_files(const GameDir& dir) {
    return game_files(dir, dir);
}

std::vector<GameFile> game_files(const GameDir& dir, const GameDir& settings) {
    // `settings` decides only where the bulletin is; every name is looked up in `dir`.
    return existing_files(
        possible_game_files(dir, settings), [&](const GameFile& f) { return dir.resolve(f.name); },
        is_file);
}

std::vector<IrregularFile> irregular_game_files(const GameDir& dir) {
    std::set<std::string> lists;
    for (const CatalogueFile& f : kCatalogue) {
        if (f.kind == FileKind::kLists) lists.insert(f.name);
    }
    std::vector<IrregularFile> found;
    for (const GameFile& f : possible_game_files(dir, dir)) {
        if (f.name.find('\0') != std::string::npos) continue;
        // The playing program's lists, which no run that checks opens: whatever is no file
        // there is only left out of the snapshot.
        if (lists.contains(f.name)) continue;
        const fs::path path = dir.resolve(f.name);
        std::error_code ec;
        // status follows links, so a link to a FIFO is found as the FIFO it leads to.
        const fs::file_type type = fs::status(path, ec).type();
        // A name whose status cannot be read is passed over too: this looks only for what is known
        // to be irregular.
        if (ec || type == fs::file_type::regular || type == fs::file_type::directory ||
            type == fs::file_type::not_found) {
            continue;
        }
        // Whatever is neither FIFO nor socket is called a device, which covers both character and
        // block devices.
        const char* kind = type == fs::file_type::fifo     ? "a FIFO"
                           : type == fs::file_type::socket ? "a socket"
                                                           : "a device";
        found.push_back({f.name, RunError(os::game_error(os::kNotRegularFile),
                                          path.string() + " is not a regular file but " + kind +
                                              ", which no game file may be")});
    }
    return found;
}

void require_regular_files(const GameDir& dir) {
    const std::vector<IrregularFile> found = irregular_game_files(dir);
    // With several found, only the first in the candidates' order is reported.
    if (!found.empty()) throw found.front().error;
}

}  // namespace kv
