/*
 * Reads back the folders that snapshot_folders finds: adds up their sizes, words their times and
 * judges whether one holds a whole game. No state is kept between calls, so each answer comes from
 * the disk anew. A snapshot's contents are looked up through a GameDir set on its own folder,
 * which makes the game's file names resolve inside it. The kind of a name is asked before it is
 * entered or read, so that a link in a snapshot is left out or reported, not followed.
 */
#include "gamedata/snapshot_list.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "gamedata/file_copy.h"
#include "gamedata/game_record.h"
#include "gamedata/lotto_pool.h"
#include "gamedata/player_record.h"
#include "gamedata/treaty_matrix.h"

namespace kv {
namespace fs = std::filesystem;

namespace {

// A file of its own under `root`: the name itself a regular file and every folder between
// a folder, none of them a link.
bool plain_file_under(const fs::path& root, const fs::path& path) {
    if (os::entry_kind(path) != os::EntryKind::kFile) return false;
    // Climbs from the file's folder up to `root`, which is itself not examined. The
    // has_relative_path test ends the climb at the top of the file system, whose parent is itself;
    // without it a path not below `root` would loop for ever.
    for (fs::path folder = path.parent_path(); folder != root && folder.has_relative_path();
         folder = folder.parent_path()) {
        if (os::entry_kind(folder) != os::EntryKind::kFolder) return false;
    }
    return true;
}

// The size of the files in the folder and its folders, links left out.
std::uint64_t folder_bytes(const fs::path& folder) {
    std::uint64_t bytes = 0;
    std::error_code ec;
    // An error ends the walk without a throw: a folder that cannot be read adds 0, one that fails
    // midway adds what was counted so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const os::EntryKind kind = os::entry_kind(it->path());
        if (kind == os::EntryKind::kFolder) bytes += folder_bytes(it->path());
        if (kind != os::EntryKind::kFile) continue;
        // Kept apart from `ec`, which the loop tests: a file whose size cannot be had is passed
        // over and the rest still counted.
        std::error_code size_ec;
        const std::uintmax_t n = fs::file_size(it->path(), size_ec);
        if (!size_ec) bytes += n;
    }
    return bytes;
}

const char* kind_text(os::EntryKind kind) {
    switch (kind) {
        case os::EntryKind::kFolder:
            return "a folder";
        case os::EntryKind::kLink:
            return "a link";
        default:
            return "not a regular file";
    }
}

// The bytes of the records of a record file (by the name a snapshot stores it under), or 0 for
// a file of no records.
std::size_t records_of(std::string_view name) {
    // The least length snapshot_fault accepts; 0 turns its length test off.
    if (name == kPlayerFile) return kSlotCount * kPlayerRecordSize;
    if (name == kGameFile) return kGameRecordSize;
    if (name == kTreatyFile) return kTreatyCount * kTreatyRecordSize;
    if (name == kLottoPoolFile) return kLottoPoolSize;
    return 0;
}

// `shown` is the folder's name as reported, growing with each level, while `folder` is the path
// read. A link is listed but not entered.
void links_under(const fs::path& folder, const std::string& shown, std::vector<std::string>& out) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(it->path());
    }
    // The system gives entries in no fixed order; sorted, the same links give the same list each
    // time.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
        const std::string name = shown + "/" + entry.filename().string();
        const os::EntryKind kind = os::entry_kind(entry);
        if (kind == os::EntryKind::kLink) out.push_back(name);
        if (kind == os::EntryKind::kFolder) links_under(entry, name, out);
    }
}

// When it was made, as "2024-03-10 03:17:00 +01:00" or in ISO 8601.
std::string made(const SnapshotInfo& s, char between, const char* offset_sep) {
    // The sign is taken off before dividing and printed from the original: -90 gives "-01:30", and
    // -30 gives "-00:30", where -30 / 60 alone would be 0 and lose it. The time divides likewise:
    // 11820 seconds are 3 hours, 197 % 60 = 17 minutes and 0 seconds.
    const int off = s.offset_minutes < 0 ? -s.offset_minutes : s.offset_minutes;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d%s%c%02d:%02d", s.date.year,
                  s.date.month, s.date.day, between, s.seconds / 3600, s.seconds / 60 % 60,
                  s.seconds % 60, offset_sep, s.offset_minutes < 0 ? '-' : '+', off / 60, off % 60);
    return text;
}

}  // namespace

std::vector<SnapshotInfo> list_snapshots(const GameDir& dir) {
    std::vector<SnapshotInfo> list;
    for (SnapshotFolder& folder : snapshot_folders(dir)) {
        // Measured before the folder is moved into the list, as the move may empty its path.
        const std::uint64_t bytes = folder_bytes(folder.path);
        list.push_back({std::move(folder), bytes});
    }
    return list;
}

std::optional<SnapshotInfo> find_snapshot(const GameDir& dir, std::string_view name) {
    for (SnapshotInfo& s : list_snapshots(dir)) {
        // `s` is a reference into the temporary list, so without the move the return would copy
        // it.
        if (s.name == name) return std::move(s);
    }
    return std::nullopt;
}

std::string made_text(const SnapshotInfo& snapshot) {
    return made(snapshot, ' ', " ");
}

std::string made_iso(const SnapshotInfo& snapshot) {
    return made(snapshot, 'T', "");
}

std::vector<GameFile> snapshot_files(const SnapshotInfo& snapshot) {
    const GameDir held(snapshot.path);
    // The files are sought by their `stored` names, those a snapshot keeps them under.
    return existing_files(
        possible_game_files(held, held), [&](const GameFile& f) { return held.resolve(f.stored); },
        [&](const fs::path& path) { return plain_file_under(snapshot.path, path); });
}

// Gives the first fault met, so the order matters: the needed files' kinds, then the
// configuration, then every possible file.
std::optional<std::string> snapshot_fault(const SnapshotInfo& snapshot) {
    const GameDir held(snapshot.path);
    // The files no game is without: each a file of its own.
    for (const char* name : {kPlayerFile, kGameFile, kConfigFile}) {
        const os::EntryKind kind = os::entry_kind(held.resolve(name));
        if (kind == os::EntryKind::kNone) return "it holds no " + std::string(name);
        if (kind != os::EntryKind::kFile)
            return "its " + std::string(name) + " is " + kind_text(kind) + ", not a file";
    }
    try {
        // Loaded only to see whether it throws; the kind test above has already ruled out a link
        // or a folder at its name.
        GameConfig::load(held);
    } catch (const RunError& e) {
        return "its " + std::string(kConfigFile) + " cannot be read (" + e.what() + ")";
    }
    for (const GameFile& f : possible_game_files(held, held)) {
        // No file can have a name with a NUL in it, and a system call would stop at the NUL and
        // examine another name.
        if (f.stored.find('\0') != std::string::npos) continue;
        const fs::path path = held.resolve(f.stored);
        // Only for a file kept in a folder below the snapshot's. A folder that is missing is no
        // fault: its files then count as missing below.
        if (path.parent_path() != snapshot.path) {
            const os::EntryKind folder = os::entry_kind(path.parent_path());
            if (folder != os::EntryKind::kNone && folder != os::EntryKind::kFolder) {
                return "its " + std::string(kBulletinFolder) + " is " + kind_text(folder) +
                       ", not a folder";
            }
        }
        const os::EntryKind kind = os::entry_kind(path);
        // The files no game is without were tested above, so one missing here is optional.
        if (kind == os::EntryKind::kNone) continue;
        if (kind != os::EntryKind::kFile)
            return "its " + f.stored + " is " + kind_text(kind) + ", not a file";
        const std::size_t records = records_of(f.stored);
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(path, ec);
        // Only a shorter file is a fault; bytes past the records are accepted.
        if (records > 0 && !ec && size < records) {
            return "its " + f.stored + " is cut short: " + std::to_string(size) + " of its " +
                   std::to_string(records) + " bytes of records";
        }
    }
    return std::nullopt;
}

// Looks below KVBACKUP only, so KVBACKUP being a link itself is not listed; with no such folder
// the list is empty.
std::vector<std::string> backup_links(const GameDir& dir) {
    std::vector<std::string> links;
    links_under(dir.resolve(kBackupFolder), kBackupFolder, links);
    return links;
}

}  // namespace kv
