#include "gamedata/snapshot.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <system_error>
#include <tuple>

#include "gamedata/file_ops.h"
#include "gamedata/game_record.h"
#include "gamedata/lotto_pool.h"
#include "gamedata/message_files.h"
#include "gamedata/numbers.h"
#include "gamedata/player_record.h"
#include "gamedata/queue_files.h"
#include "gamedata/score_history.h"
#include "gamedata/sys_calls.h"
#include "gamedata/treaty_matrix.h"

namespace kv {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPartSuffix = ".part";
constexpr std::string_view kGoneSuffix = ".gone";

// A folder of its own, not a link to one.
bool is_folder(const fs::path& path) {
    return os::entry_kind(path) == os::EntryKind::kFolder;
}

struct Stamp {
    Date date;
    int seconds = 0;
    int offset_minutes = 0;
};

std::string stamp_text(const Stamp& s) {
    const int off = s.offset_minutes < 0 ? -s.offset_minutes : s.offset_minutes;
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d%c%02d%02d", s.date.year,
                  s.date.month, s.date.day, s.seconds / 3600, s.seconds / 60 % 60, s.seconds % 60,
                  s.offset_minutes < 0 ? '-' : '+', off / 60, off % 60);
    return text;
}

std::optional<int> digits(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// A snapshot's name: YYYYMMDD-HHMMSS+HHMM-KIND, or with -N after it.
std::optional<SnapshotFolder> parse_name(std::string_view name) {
    if (name.size() < 22 || name[8] != '-' || name[20] != '-' ||
        (name[15] != '+' && name[15] != '-')) {
        return std::nullopt;
    }
    const auto ymd = digits(name.substr(0, 8));
    const auto hms = digits(name.substr(9, 6));
    const auto off = digits(name.substr(16, 4));
    if (!ymd || !hms || !off) return std::nullopt;
    SnapshotFolder i;
    i.date = {*ymd / 10000, *ymd / 100 % 100, *ymd % 100};
    const int h = *hms / 10000, m = *hms / 100 % 100, s = *hms % 100;
    const int oh = *off / 100, om = *off % 100;
    if (i.date.month < 1 || i.date.month > 12 || i.date.day < 1 || i.date.day > 31 || h > 23 ||
        m > 59 || s > 59 || oh > 14 || om > 59) {
        return std::nullopt;
    }
    i.seconds = h * 3600 + m * 60 + s;
    i.offset_minutes = (name[15] == '-' ? -1 : 1) * (oh * 60 + om);
    std::string_view rest = name.substr(21);
    const std::size_t dash = rest.find('-');
    const std::string_view by = rest.substr(0, dash);
    if (std::find(kSnapshotKinds.begin(), kSnapshotKinds.end(), by) == kSnapshotKinds.end())
        return std::nullopt;
    if (dash != std::string_view::npos) {
        const auto n = digits(rest.substr(dash + 1));
        if (!n || *n < 2) return std::nullopt;
        i.sequence = *n;
    }
    i.name = std::string(name);
    i.by = std::string(by);
    i.utc = days_since_epoch(i.date) * 86400 + i.seconds - i.offset_minutes * 60LL;
    return i;
}

fs::path backup_folder(const GameDir& dir) {
    return dir.resolve(kBackupFolder);
}

// Takes a whole snapshot out of the list for good: first renamed, so that a crash while its
// files go never leaves it listed half.
void remove_snapshot(const Sys& sys, const fs::path& folder) {
    const fs::path gone = folder.string() + std::string(kGoneSuffix);
    sys.rename_directory(folder, gone);
    sys.sync_directory(folder.parent_path());
    sys.remove_tree(gone);
}

bool taken(const fs::path& backup, const std::string& name) {
    std::error_code ec;
    for (std::string_view suffix : {std::string_view(), kPartSuffix, kGoneSuffix}) {
        if (fs::exists(fs::symlink_status(backup / (name + std::string(suffix)), ec))) return true;
    }
    return false;
}

}  // namespace

std::vector<SnapshotFolder> snapshot_folders(const GameDir& dir) {
    std::vector<SnapshotFolder> all;
    const fs::path backup = backup_folder(dir);
    std::error_code ec;
    for (fs::directory_iterator it(backup, ec), end; !ec && it != end; it.increment(ec)) {
        // A link named like a snapshot is none: never listed, pruned or restored.
        if (!is_folder(it->path())) continue;
        std::optional<SnapshotFolder> folder = parse_name(it->path().filename().string());
        if (!folder) continue;
        folder->path = it->path();
        all.push_back(std::move(*folder));
    }
    std::sort(all.begin(), all.end(), [](const SnapshotFolder& a, const SnapshotFolder& b) {
        return std::tie(a.utc, a.sequence, a.name) < std::tie(b.utc, b.sequence, b.name);
    });
    return all;
}

Snapshot::Snapshot(GameDir& dir, std::string_view by, const Clock& clock,
                   std::span<const std::string_view> replaced)
    : dir_(dir), by_(by), backup_(backup_folder(dir)) {
    const std::string base =
        stamp_text({clock.today(), clock.seconds_since_midnight(), clock.utc_offset_minutes()}) +
        "-" + by_;
    name_ = base;
    for (int n = 2; taken(backup_, name_); ++n) name_ = base + "-" + std::to_string(n);
    part_ = backup_ / (name_ + std::string(kPartSuffix));

    const Sys sys(dir.faults());
    bool made_part = false;
    std::error_code ec;
    made_backup_ = !fs::exists(backup_, ec);
    try {
        sys.make_directory(backup_);
        // Its own new folder: a link someone put at the name just now is never written into.
        sys.make_directory(part_, true);
        made_part = true;
        bool bulletin_folder = false;
        for (const GameFile& f : game_files(dir)) {
            Kept k{dir.real_path(f.name), part_ / f.stored, false};
            if (f.stored != f.name && !bulletin_folder) {
                sys.make_directory(k.copy.parent_path(), true);
                bulletin_folder = true;
            }
            dir.write_pending(k.game, false);
            const bool whole =
                std::any_of(replaced.begin(), replaced.end(),
                            [&](std::string_view r) { return same_name(r, f.name); });
            // A file the run may not write is not replaced either: it is copied, since a link
            // to it could not be turned into a copy later (Windows keeps one read-only flag
            // for all its names).
            const std::optional<os::Existing> state = sys.inspect(k.game);
            k.linked = whole && state && state->writable && sys.try_link(k.game, k.copy);
            if (!k.linked) sys.copy(k.game, k.copy);
            kept_.push_back(std::move(k));
        }
    } catch (const RunError& e) {
        try {
            if (made_part) sys.remove_tree(part_);
            if (made_backup_) sys.remove_directory(backup_);
        } catch (const RunError&) {
            // Left for the recovery: the run's journal is there.
        }
        throw RunError(e.code(), "no snapshot of the game could be made in " + part_.string() +
                                     ": " + e.what());
    }
}

void Snapshot::flush() {
    const Sys sys(dir_.faults());
    std::set<fs::path> folders{part_, backup_, backup_.parent_path()};
    for (Kept& k : kept_) {
        folders.insert(k.copy.parent_path());
        if (k.linked) {
            // Still the game's own file: the run did not replace it, and a later change to the
            // game would reach the snapshot.
            const std::optional<FileId> game = FileOps(dir_.faults()).file_id(k.game);
            const std::optional<FileId> copy = FileOps(dir_.faults()).file_id(k.copy);
            if (game && copy && game->inode == copy->inode) {
                sys.unlink(k.copy);
                sys.copy(k.game, k.copy);
                k.linked = false;
            }
        }
        FileOps(dir_.faults()).flush_file(k.copy);
    }
    for (const fs::path& folder : folders) sys.sync_directory(folder);
}

void Snapshot::finish(int keep) {
    const Sys sys(dir_.faults());
    try {
        sys.rename_directory(part_, backup_ / name_);
        sys.sync_directory(backup_);
        prune_snapshots(dir_, by_, keep, name_);
    } catch (const RunError&) {
        // The run counts: the next start's recovery names the snapshot, the next run of its kind
        // removes the oldest.
    }
}

void Snapshot::discard() {
    const Sys sys(dir_.faults());
    sys.remove_tree(part_);
    // A folder made for this snapshot alone goes with it: a failed run leaves the game as it was.
    if (made_backup_) sys.remove_directory(backup_);
}

void prune_snapshots(GameDir& dir, std::string_view by, int keep, std::string_view made) {
    std::vector<SnapshotFolder> kind = snapshot_folders(dir);
    std::erase_if(kind, [&](const SnapshotFolder& s) { return s.by != by; });
    std::size_t keep_count = static_cast<std::size_t>(std::max(keep, 0));
    // The run's own snapshot is one of those kept, whatever its moment says (a clock set back
    // names it as the oldest); the others go by their moment.
    if (keep_count > 0 && std::erase_if(kind, [&](const SnapshotFolder& s) {
                              return !made.empty() && s.name == made;
                          }) > 0) {
        --keep_count;
    }
    if (kind.size() <= keep_count) return;
    const Sys sys(dir.faults());
    for (std::size_t i = 0; i + keep_count < kind.size(); ++i) remove_snapshot(sys, kind[i].path);
}

namespace {

// The files of a folder and of the folders in it, links not followed.
void files_under(const fs::path& folder, std::vector<fs::path>& files) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind_ec;
        const fs::file_status kind = fs::symlink_status(it->path(), kind_ec);
        if (fs::is_directory(kind)) files_under(it->path(), files);
        if (fs::is_regular_file(kind)) files.push_back(it->path());
    }
}

// A part kept after an interrupted run becomes a snapshot of its own: a file it still shares
// with the game by a hard link (kept so for a replacement the run never made) is copied, so
// that a later change to the game does not reach it, and every file and folder of it goes to
// the disk, as the run's flush before its commit would have done.
void make_part_whole(const GameDir& dir, const Sys& sys, const fs::path& part) {
    const FileOps ops(dir.faults());
    for (const GameFile& f : game_files(dir)) {
        const fs::path copy = part / f.stored;
        const std::optional<FileId> held = ops.file_id(copy);
        const fs::path game = dir.real_path(f.name);
        if (held && ops.file_id(game) == held) {
            sys.unlink(copy);
            sys.copy(game, copy);
        }
    }
    std::vector<fs::path> files;
    files_under(part, files);
    std::set<fs::path> folders{part};
    for (const fs::path& file : files) {
        ops.flush_file(file);
        folders.insert(file.parent_path());
    }
    for (const fs::path& folder : folders) sys.sync_directory(folder);
}

}  // namespace

std::string settle_snapshots(GameDir& dir, SnapshotRun run) {
    const fs::path backup = backup_folder(dir);
    std::vector<fs::path> parts;
    std::vector<fs::path> gone;
    std::error_code ec;
    for (fs::directory_iterator it(backup, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(kPartSuffix)) parts.push_back(it->path());
        if (name.ends_with(kGoneSuffix)) gone.push_back(it->path());
    }
    if (parts.empty() && gone.empty()) return {};
    const Sys sys(dir.faults());
    std::string named;
    // First every part is named for what becomes of it, in one step each, so that a recovery
    // cut short never takes a part it has begun to remove for a whole one.
    for (const fs::path& folder : parts) {
        const std::string name = folder.filename().string();
        const std::string whole = name.substr(0, name.size() - kPartSuffix.size());
        std::error_code exists_ec;
        // A link at a part's name is none: it goes as itself.
        if (run != SnapshotRun::kUndone && parse_name(whole) && is_folder(folder) &&
            !fs::exists(fs::symlink_status(backup / whole, exists_ec))) {
            if (run == SnapshotRun::kKept) make_part_whole(dir, sys, folder);
            sys.rename_directory(folder, backup / whole);
            named = whole;
        } else {
            gone.push_back(folder.string().substr(0, folder.string().size() - kPartSuffix.size()) +
                           std::string(kGoneSuffix));
            sys.rename_directory(folder, gone.back());
        }
    }
    sys.sync_directory(backup);
    for (const fs::path& folder : gone) sys.remove_tree(folder);
    return named;
}

}  // namespace kv
