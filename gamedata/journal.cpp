#include "gamedata/journal.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "gamedata/game_record.h"
#include "gamedata/journal_format.h"
#include "gamedata/numbers.h"

// The B lines tell the run's own bytes in an appended file from what was appended after a
// crash. Each goes out before its bytes, so a killed process leaves every written block's line;
// a power cut may lose a line whose block reached the disk, or a block whose line did. A write
// that the kill cut short leaves a block's first pages only (the kernel ends it at a page
// boundary), and each page has a hash of its own. The recovery therefore counts as the run's
// only the pages whose bytes it finds, hash and all, block after block from where the run
// began: a file that holds anything more (or less than it held before the run) was changed
// since, and nothing is rolled back.

namespace kv {
namespace fs = std::filesystem;

namespace {

// One B line: bytes from..to of an appended file, as the run was about to write them, with the
// hash of each page piece (one for the whole block in journals before the pages).
struct Block {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::vector<std::uint64_t> hashes;
};

// What the journal on disk says about one file.
struct Target {
    char start = 'A';  // 'A', 'L' or 'S'
    std::uint64_t length = 0;
    long backup = 0;
    long long cut = -1;
    FileId kept;                              // 'S': the old file, as kept
    std::vector<FileId> exact;                // versions the run itself left or found
    bool grows = false;                       // appended to since the last of them
    bool removed = false;                     // the run took the name away: no file is one it left
    std::optional<std::uint64_t> grow_inode;  // the appended file's, when known
    std::uint64_t grow_from = 0;              // its length when the appending began
    std::vector<Block> blocks;                // what the run wrote to it since
    bool end_mark = false;  // appended to from before the run: its final Ctrl-Z was cut off
    // Appended to from a known version (or created): grows from that length.
    void grow_from_version(const std::optional<FileId>& id) {
        grows = true;
        grow_inode = id ? std::optional(id->inode) : std::nullopt;
        grow_from = id ? id->size : 0;
        blocks.clear();
    }
    void stop_growing() {
        grows = false;
        grow_inode.reset();
        blocks.clear();
    }
};

struct JournalText {
    bool has_header = false;
    bool undo_begun = false;
    bool changed = false;  // a change to a file was recorded (not only lengths found)
    std::string what;
    long last_backup = 0;
    std::vector<std::string> order;  // paths, first recorded first
    std::map<std::string, Target> targets;
};

JournalText parse(std::string_view text) {
    JournalText j;
    long kept_files = 0;
    bool first = true;
    for (;;) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) break;  // a line cut short
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (first) {
            first = false;
            if (!line.starts_with(kJournalHeader)) return j;
            j.has_header = true;
            j.what = std::string(line.substr(kJournalHeader.size()));
            continue;
        }
        const JournalLine l = parse_line(line);
        if (l.kind == 'U') {
            j.undo_begun = true;
            continue;
        }
        if (l.kind != 'L' && l.kind != 'A' && l.kind != 'Z') j.changed = true;
        auto [it, inserted] = j.targets.try_emplace(l.path);
        if (inserted) j.order.push_back(l.path);
        Target& t = it->second;
        switch (l.kind) {
            case 'A':
                if (inserted) t.grow_from_version(std::nullopt);
                break;
            case 'L':
                t.start = 'L';
                t.length = l.id.size;
                t.exact.push_back(l.id);
                t.grow_from_version(l.id);
                break;
            case 'S':
                // The run numbers its kept files 1, 2, 3, ... in the order it keeps them, so
                // any other number is damage (and would have the backups removed up to it).
                if (l.backup != kept_files + 1) {
                    throw RunError(err::kDeviceIo, "damaged journal line: kept file " +
                                                       std::to_string(l.backup) + " where " +
                                                       std::to_string(kept_files + 1) + " was due");
                }
                ++kept_files;
                if (t.start == 'A' && !inserted) break;  // created by the run: removed on undo
                t.start = 'S';
                t.backup = l.backup;
                t.cut = l.cut;
                j.last_backup = std::max(j.last_backup, t.backup);
                t.kept = l.id;
                t.exact.push_back(t.kept);
                break;
            case 'I':
                t.exact.push_back(l.id);
                t.stop_growing();
                break;
            case 'G':
                t.grow_from_version(t.exact.empty() ? std::nullopt : std::optional(t.exact.back()));
                break;
            case 'R':
                t.removed = true;
                t.stop_growing();
                break;
            case 'B':
                t.blocks.push_back({l.from, l.to, l.hashes});
                break;
            case 'M':
                // Cut before the run's first bytes, which begin where the mark was.
                if (t.blocks.empty() && t.grow_from > 0) {
                    --t.grow_from;
                    if (t.start == 'L') t.end_mark = true;
                }
                break;
            default:  // 'Z', from journals before the B lines: bytes it cannot tell apart
                break;
        }
    }
    return j;
}

fs::path full_path(const GameDir& dir, const std::string& recorded) {
    fs::path p(recorded);
    return p.is_absolute() ? p : dir.root() / p;
}

// How far the run's own bytes go in the appended file of `size` bytes: from where it began
// (t.grow_from), each block whose pieces are there with the hashes recorded, in the order they
// were written, and of the block where they stop its first pieces that are (a write cut short).
// A block written again from an earlier point (an entry taken back) starts over there.
std::uint64_t run_bytes_end(const FileOps& ops, const fs::path& path, const Target& t,
                            std::uint64_t size) {
    // Every piece of every block, in the order of the blocks: its bytes and hash.
    struct Piece {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        std::uint64_t hash = 0;
        BlockHash taking;
        bool proven = false;
    };
    std::vector<Piece> pieces;
    std::vector<std::size_t> first;  // each block's first piece
    for (const Block& b : t.blocks) {
        first.push_back(pieces.size());
        std::uint64_t at = b.from;
        for (std::size_t i = 0; i < b.hashes.size(); ++i) {
            const std::uint64_t end = b.hashes.size() == 1 ? b.to : piece_end(at, b.to);
            pieces.push_back({at, end, b.hashes[i], {}, false});
            at = end;
        }
    }
    std::uint64_t at = 0;
    ops.read_through(path, [&](std::string_view chunk) {
        const std::uint64_t end = at + chunk.size();
        bool more = false;
        for (Piece& p : pieces) {
            if (p.to > size || p.to <= p.from) continue;  // not all there: never proven
            if (p.from < end && p.to > at) {
                const std::uint64_t from = std::max(p.from, at);
                const std::uint64_t to = std::min(p.to, end);
                p.taking.add(chunk.substr(static_cast<std::size_t>(from - at),
                                          static_cast<std::size_t>(to - from)));
                if (to == p.to) p.proven = p.taking.value() == p.hash;
            }
            if (p.to > end) more = true;
        }
        at = end;
        return more;
    });
    std::uint64_t reached = t.grow_from;
    for (std::size_t i = 0; i < t.blocks.size(); ++i) {
        const Block& b = t.blocks[i];
        if (b.from > reached || b.from < t.grow_from) continue;
        reached = b.from;
        for (std::size_t n = 0; n < b.hashes.size() && pieces[first[i] + n].proven; ++n) {
            reached = pieces[first[i] + n].to;
        }
    }
    return reached;
}

// Whether the file is no longer anything the interrupted run left in it: then it has been
// changed since, by the playing program or by hand.
bool played_on(const FileOps& ops, const GameDir& dir, const std::string& path, const Target& t) {
    const fs::path full = full_path(dir, path);
    const std::optional<FileId> now = ops.file_id(full);
    // Gone: played on if it was there before the run, or once the run is known to have made
    // it (a replacement's new file recorded before its rename may never have taken its place).
    if (!now) return !t.removed && (t.start != 'A' || t.grow_inode || !t.blocks.empty());
    if (std::find(t.exact.begin(), t.exact.end(), *now) != t.exact.end()) return false;
    if (!t.grows) return true;
    if (t.grow_inode && now->inode != *t.grow_inode) return true;
    // Appended to: nothing but the run's own bytes after what the file held before it.
    return now->size < t.grow_from || run_bytes_end(ops, full, t, now->size) != now->size;
}

// Whether rolling the journal back would erase play made since the run was interrupted. A
// rollback once begun is finished whatever the files hold.
bool game_played_on(const FileOps& ops, const GameDir& dir, const JournalText& j) {
    if (j.undo_begun) return false;
    return std::any_of(j.order.begin(), j.order.end(), [&](const std::string& path) {
        return played_on(ops, dir, path, j.targets.at(path));
    });
}

// A replacement's temporary file left by a crash is of no use; one that cannot be removed
// (not a file at all) is left alone.
void remove_temp_of(GameDir& dir, const fs::path& path) {
    try {
        dir.files().remove(FileOps::temp_path_for(path), false);
    } catch (const RunError&) {
    }
}

// Removes the kept files 1..`last` and the one after (kept just before a crash and never
// recorded).
void remove_backups(GameDir& dir, JournalNames& names, long last) {
    for (long n = last + 1; n >= 1; --n) dir.files().remove(names.backup(n), false);
}

// Kept files that a completed run had no time to remove; they are numbered from 1.
void remove_leftover_backups(GameDir& dir, JournalNames& names) {
    for (long n = 1; dir.files().file_id(names.backup(n)); ++n)
        dir.files().remove(names.backup(n), false);
}

// The journal as it stands on disk: its bytes and what they say.
struct OnDisk {
    std::vector<std::uint8_t> bytes;
    JournalText text;
};

std::optional<OnDisk> read_journal(const FileOps& ops, const fs::path& journal) {
    std::optional<std::vector<std::uint8_t>> bytes = ops.read_all(journal);
    if (!bytes) return std::nullopt;
    OnDisk found{std::move(*bytes), {}};
    found.text = parse(
        std::string_view(reinterpret_cast<const char*>(found.bytes.data()), found.bytes.size()));
    return found;
}

bool lies_inside(const fs::path& path, const fs::path& folder) {
    const fs::path rel = path.lexically_relative(folder);
    return !rel.empty() && rel != "." && *rel.begin() != "..";
}

// The score bulletin's twins where GAME.CFG puts them, now and, when the run replaced GAME.CFG,
// as the kept one put them before it.
std::vector<fs::path> bulletin_locations(const GameDir& dir, JournalNames& names,
                                         const JournalText& j) {
    std::vector<std::string> sources{kConfigFile};
    const fs::path config = FileOps::real_location(dir.real_path(kConfigFile));
    for (const std::string& p : j.order) {
        const Target& t = j.targets.at(p);
        if (t.start == 'S' && FileOps::real_location(full_path(dir, p)) == config) {
            sources.push_back(names.backup(t.backup).filename().string());
        }
    }
    std::vector<fs::path> twins;
    for (const std::string& source : sources) {
        try {
            const GameConfig cfg = GameConfig::load(dir, source);
            for (const char* ext : {".ASC", ".ANS"}) {
                twins.push_back(FileOps::real_location(dir.real_path(cfg.score_path + ext)));
            }
        } catch (const RunError&) {
            // No settings there: no bulletin.
        }
    }
    return twins;
}

// The first path the journal names that is neither inside the game directory nor one of the
// score bulletin's twins: a journal that names one is none of the programs' own.
std::optional<std::string> outside_path(const GameDir& dir, const JournalText& j) {
    const fs::path root = FileOps::real_location(dir.root());
    std::optional<std::vector<fs::path>> twins;
    JournalNames names(dir);
    for (const std::string& p : j.order) {
        const fs::path real = FileOps::real_location(full_path(dir, p));
        if (lies_inside(real, root)) continue;
        if (!twins) twins = bulletin_locations(dir, names, j);
        if (std::find(twins->begin(), twins->end(), real) == twins->end()) return p;
    }
    return std::nullopt;
}

// What the recovery makes of a journal with its header: undone, or left as the files stand
// (the game played on since, or a journal that names a file outside the game).
Recovery verdict(const GameDir& dir, const JournalText& j) {
    if (std::optional<std::string> outside = outside_path(dir, j)) {
        return {Recovery::Outcome::kForeign, j.what, "", *outside};
    }
    if (game_played_on(FileOps(dir.faults()), dir, j))
        return {Recovery::Outcome::kSetAside, j.what};
    return {Recovery::Outcome::kUndone, j.what};
}

// The journal there is, as it stands on disk, and what the recovery makes of it (nothing, for
// none or one cut short before its header).
struct Judged {
    std::optional<OnDisk> journal;
    Recovery verdict;
};

Judged judge(const GameDir& dir, const FileOps& ops, const JournalNames& names) {
    Judged j{read_journal(ops, names.journal()), {}};
    if (j.journal && j.journal->text.has_header) j.verdict = verdict(dir, j.journal->text);
    return j;
}

// Leaves every file as it stands: the journal becomes KVUNDO.OLD and its kept files go.
// Replacements' temporary files beside the files it names are removed, unless it is not the
// programs' own (then nothing it names is touched).
void set_aside(GameDir& dir, JournalNames& names, const JournalText& j, bool own) {
    dir.files().put_back(names.journal(), names.set_aside());
    remove_backups(dir, names, j.last_backup);
    if (!own) return;
    for (const std::string& p : j.order) remove_temp_of(dir, full_path(dir, p));
}

// Puts every file back as the journal says it was, and removes the journal.
Recovery roll_back(GameDir& dir, JournalNames& names, const OnDisk& found) {
    const fs::path& journal = names.journal();
    const JournalText& j = found.text;
    const std::vector<std::uint8_t>& bytes = found.bytes;
    Recovery result{Recovery::Outcome::kUndone, j.what};
    if (!j.undo_begun) {
        // From here on the files are no longer what the run left; a recovery interrupted now
        // must not take them for a game played on. A last line cut short goes first, so that
        // the mark is a line of its own.
        try {
            const std::size_t whole = static_cast<std::size_t>(
                std::find(bytes.rbegin(), bytes.rend(), '\n').base() - bytes.begin());
            if (whole < bytes.size()) dir.files().cut(journal, whole);
            dir.files().append_flushed(journal, format_line({.kind = 'U'}));
        } catch (const RunError&) {
        }
    }

    std::set<fs::path> dirs{dir.root()};
    for (auto it = j.order.rbegin(); it != j.order.rend(); ++it) {
        const Target& t = j.targets.at(*it);
        const fs::path path = full_path(dir, *it);
        dirs.insert(path.parent_path());
        remove_temp_of(dir, path);
        if (t.start == 'A') {
            dir.files().remove(path, false);
            continue;
        }
        std::optional<long long> cut;
        if (t.start == 'L') cut = static_cast<long long>(t.length);
        if (t.start == 'S') {
            const fs::path& kept = names.backup(t.backup);
            if (dir.files().file_id(kept)) {
                dir.files().put_back(kept, path);
            } else if (const std::optional<FileId> now = dir.files().file_id(path);
                       !now || (*now != t.kept && !j.undo_begun)) {
                // Not there: only right when the old file was never replaced (the run failed
                // just after recording it) or an undo begun before put it back already.
                // Anything else means the old file is gone: the game cannot be as before.
                throw RunError(err::kFileNotFound, "cannot restore " + path.string() + ": " +
                                                       kept.string() + " is missing");
            }
            if (t.cut >= 0) cut = t.cut;
        }
        if (cut && t.end_mark) --*cut;  // the text before the mark, then the mark again
        if (cut) {
            const std::optional<FileId> now = dir.files().file_id(path);
            if (now && now->size > static_cast<std::uint64_t>(*cut)) {
                dir.files().cut(path, static_cast<std::uint64_t>(*cut));
            }
            if (t.end_mark && now && now->size >= static_cast<std::uint64_t>(*cut)) {
                dir.files().append_flushed(path, "\x1A");
            }
        }
    }
    for (const fs::path& d : dirs) dir.files().flush_directory(d);
    remove_backups(dir, names, j.last_backup);
    dir.files().remove(journal);
    return result;
}

}  // namespace

JournalNames::JournalNames(const GameDir& dir)
    : dir_(dir),
      journal_(dir.resolve(kJournalFile)),
      set_aside_(dir.resolve(kSetAsideJournalFile)) {}

const fs::path& JournalNames::backup(long n) {
    auto it = backups_.find(n);
    if (it == backups_.end()) {
        it = backups_.emplace(n, dir_.resolve(std::string(kJournalFamily) + std::to_string(n)))
                 .first;
    }
    return it->second;
}

struct InterruptedRun::Found : Judged {
    explicit Found(Judged judged) : Judged(std::move(judged)) {}
};

InterruptedRun::InterruptedRun(GameDir& dir)
    : dir_(dir), names_(dir), found_(std::make_unique<Found>(judge(dir, dir.files(), names_))) {}

InterruptedRun::~InterruptedRun() = default;

bool InterruptedRun::found() const {
    return found_->journal.has_value();
}

bool InterruptedRun::changed() const {
    return found_->journal && found_->journal->text.changed;
}

Recovery::Outcome InterruptedRun::outcome() const {
    return found_->verdict.outcome;
}

Recovery InterruptedRun::finish() {
    if (!found_->journal) {
        remove_leftover_backups(dir_, names_);
        return {};
    }
    const JournalText& j = found_->journal->text;
    if (!j.has_header) {
        // Cut short while it was being opened: nothing was changed yet.
        remove_backups(dir_, names_, 0);
        dir_.files().remove(names_.journal());
        return {};
    }
    if (outcome() == Recovery::Outcome::kUndone) return roll_back(dir_, names_, *found_->journal);
    set_aside(dir_, names_, j, outcome() == Recovery::Outcome::kSetAside);
    return found_->verdict;
}

Recovery inspect_interrupted_run(const GameDir& dir) {
    return judge(dir, FileOps(dir.faults()), JournalNames(dir)).verdict;
}

std::string recovery_line(const Recovery& recovery) {
    switch (recovery.outcome) {
        case Recovery::Outcome::kUndone:
            return "An interrupted " + recovery.what + " was undone: the game is as before it.";
        case Recovery::Outcome::kSetAside: {
            std::string line =
                "WARNING: Interrupted " + recovery.what + " not undone: the game was played since.";
            if (!recovery.snapshot.empty()) {
                line += " KVDATA restore " + recovery.snapshot +
                        " puts back the game before that " + recovery.what + ".";
            }
            return line;
        }
        case Recovery::Outcome::kForeign:
            return std::string("WARNING: ") + kJournalFile + " names " + recovery.outside +
                   ", outside the game: not this game's journal; set aside as " +
                   kSetAsideJournalFile + ", nothing undone.";
        case Recovery::Outcome::kNothing:
            break;
    }
    return "";
}

std::optional<fs::path> taken_journal_name(const GameDir& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir.root(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = upper_name(it->path().filename().string());
        const std::string_view n =
            std::string_view(name).substr(std::min(name.size(), kJournalFamily.size()));
        const bool kept =
            name.starts_with(kJournalFamily) && !n.empty() &&
            std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
        std::error_code kind;
        if ((kept || name == kJournalFile) &&
            fs::is_directory(fs::symlink_status(it->path(), kind))) {
            return it->path();
        }
    }
    return std::nullopt;
}

Journal::Journal(GameDir& dir, std::string what) : dir_(dir), ops_(dir.files()), names_(dir) {
    if (const std::optional<fs::path> taken = taken_journal_name(dir)) {
        throw RunError(err::kPermissionDenied, "cannot keep the run's files under " +
                                                   taken->string() + ": a folder has that name");
    }
    if (ops_.file_id(names_.journal())) {
        throw RunError(err::kGameInUse,
                       names_.journal().string() + " is there: an interrupted run is not undone");
    }
    try {
        ops_.append_flushed(names_.journal(), std::string(kJournalHeader) + what + "\n");
        ops_.flush_directory(dir_.root());
    } catch (const RunError&) {
        try {
            ops_.remove(names_.journal());
        } catch (const RunError&) {
        }
        throw;
    }
    open_ = true;
    dir_.record_changes(this);
}

Journal::~Journal() {
    if (open_) dir_.record_changes(nullptr);
    try {
        close_lines();
    } catch (const RunError&) {
    }
}

void Journal::stop() {
    open_ = false;
    dir_.record_changes(nullptr);
    close_lines();
}

void Journal::close_lines() {
    if (lines_fd_ < 0) return;
    ops_.close_appending(std::exchange(lines_fd_, -1), names_.journal());
}

fs::path Journal::full(const std::string& recorded) const {
    return full_path(dir_, recorded);
}

std::string Journal::key_of(const fs::path& path) const {
    std::string key = path.lexically_relative(dir_.root()).string();
    if (key.empty() || key.starts_with("..")) key = fs::absolute(path).lexically_normal().string();
    return key;
}

std::size_t Journal::add(std::string key, Start start, std::uint64_t length) {
    Entry e;
    e.path = std::move(key);
    e.start = start;
    e.length = length;
    entries_.push_back(e);
    by_path_.emplace(e.path, entries_.size() - 1);
    return entries_.size() - 1;
}

// Writes `lines` to the journal and flushes it.
void Journal::write(const std::string& lines) {
    ops_.append_flushed(names_.journal(), lines);
}

void Journal::before_write(std::string_view name, std::uint64_t from, std::string_view bytes) {
    auto known = by_name_.find(name);
    if (known == by_name_.end()) {
        before_append(name);
        known = by_name_.find(name);
    }
    const Entry& e = entries_[known->second];
    // Not flushed: until the commit flushes everything, the block's own bytes are no safer.
    if (lines_fd_ < 0) lines_fd_ = ops_.open_appending(names_.journal());
    ops_.append_to(lines_fd_, names_.journal(),
                   format_line({.kind = 'B',
                                .from = from,
                                .to = from + bytes.size(),
                                .hashes = page_hashes(from, bytes),
                                .path = e.path}));
}

void Journal::before_append(std::string_view name) {
    if (auto known = by_name_.find(name); known != by_name_.end()) {
        Entry& e = entries_[known->second];
        if (!e.growing) {
            write(format_line({.kind = 'G', .path = e.path}));
            e.growing = e.appended = true;
        }
        return;
    }
    const fs::path path = dir_.real_path(name);
    std::string key = key_of(path);
    std::size_t i = 0;
    if (auto it = by_path_.find(key); it != by_path_.end()) {
        i = it->second;
        if (!entries_[i].growing) write(format_line({.kind = 'G', .path = key}));
    } else if (const std::optional<FileId> id = ops_.file_id(path)) {
        write(format_line({.kind = 'L', .id = *id, .path = key}));
        i = add(std::move(key), Start::kLength, id->size);
    } else {
        write(format_line({.kind = 'A', .path = key}));
        i = add(std::move(key), Start::kAbsent, 0);
    }
    entries_[i].growing = entries_[i].appended = true;
    by_name_.emplace(std::string(name), i);
}

void Journal::before_end_mark_cut(std::string_view name) {
    auto known = by_name_.find(name);
    if (known == by_name_.end()) {
        before_append(name);
        known = by_name_.find(name);
    }
    write(format_line({.kind = 'M', .path = entries_[known->second].path}));
}

void Journal::will_append(const std::vector<std::string>& names) {
    struct Known {
        std::string name;
        std::string key;
        std::optional<FileId> id;
    };
    std::vector<Known> known;
    std::string lines;
    for (const std::string& name : names) {
        const fs::path path = dir_.real_path(name);
        std::string key = key_of(path);
        if (by_name_.count(name) || by_path_.count(key)) continue;
        const std::optional<FileId> id = ops_.file_id(path);
        lines += id ? format_line({.kind = 'L', .id = *id, .path = key})
                    : format_line({.kind = 'A', .path = key});
        known.push_back({name, std::move(key), id});
    }
    if (lines.empty()) return;
    write(lines);
    for (Known& k : known) {
        if (by_path_.count(k.key)) continue;  // two spellings of one file
        const std::size_t i =
            add(std::move(k.key), k.id ? Start::kLength : Start::kAbsent, k.id ? k.id->size : 0);
        entries_[i].growing = entries_[i].appended = true;
        by_name_.emplace(k.name, i);
    }
}

void Journal::before_replace(const fs::path& path) {
    std::string key = key_of(path);
    const auto it = by_path_.find(key);
    // The old file is kept already, or was not there.
    if (it != by_path_.end() && entries_[it->second].start != Start::kLength) return;
    const std::optional<FileId> id = ops_.file_id(path);
    if (!id) {
        write(format_line({.kind = 'A', .path = key}));
        add(std::move(key), Start::kAbsent, 0);
        return;
    }
    const int n = backups_ + 1;
    const fs::path& kept = names_.backup(n);
    // A file appended to first is kept with what the run appended: cut back when put back.
    const long long cut =
        it != by_path_.end() ? static_cast<long long>(entries_[it->second].length) : -1;
    try {
        ops_.keep(path, kept);
        write(format_line({.kind = 'S', .id = *id, .backup = n, .cut = cut, .path = key}));
    } catch (const RunError&) {
        try {
            ops_.remove(kept, false);
        } catch (const RunError&) {
        }
        throw;
    }
    backups_ = n;
    if (it != by_path_.end()) {
        entries_[it->second].start = Start::kSaved;
    } else {
        add(std::move(key), Start::kSaved, 0);
    }
}

void Journal::before_rename(const fs::path& path, const FileId& new_file) {
    std::string key = key_of(path);
    if (!by_path_.count(key)) before_replace(path);  // not told before: keep the old file now
    Entry& e = entries_[by_path_.at(key)];
    write(format_line({.kind = 'I', .id = new_file, .path = key}));
    e.growing = false;
    ++append_resets_;
}

void Journal::before_remove(const fs::path& path) {
    before_replace(path);  // the old file kept, or noted as not there
    const std::string key = key_of(path);
    write(format_line({.kind = 'R', .path = key}));
    entries_[by_path_.at(key)].growing = false;
    ++append_resets_;
}

void Journal::commit() {
    if (!open_) return;
    close_lines();
    std::set<fs::path> dirs{dir_.root()};
    for (const Entry& e : entries_) {
        const fs::path path = full(e.path);
        dirs.insert(path.parent_path());
        if (e.appended) ops_.flush_file(path);
    }
    for (const fs::path& d : dirs) ops_.flush_directory(d);
    ops_.remove(names_.journal(), false);  // the commit point
    stop();
    // Until the removal is on disk a power cut may bring the journal back, and the next start
    // then rolls the whole run back: the game is consistent either way. What was kept is no
    // longer needed; files a crash leaves are removed at the next start.
    try {
        ops_.flush_directory(dir_.root());
        for (int n = backups_; n >= 1; --n) ops_.remove(names_.backup(n), false);
    } catch (const RunError&) {
    }
}

Recovery Journal::undo() {
    if (!open_) return {};
    stop();
    const std::optional<OnDisk> found = read_journal(ops_, names_.journal());
    if (!found) return {};
    return roll_back(dir_, names_, *found);
}

}  // namespace kv
