#include "gamedata/journal.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <utility>

#include "gamedata/numbers.h"

// The journal is a text file of lines, each ended by LF, fields separated by TAB, the path
// last (relative to the game directory when the file is inside it):
//
//   KVUNDO 1 <what>                 the header; a journal without it changed nothing yet
//   A <path>                        the file was not there: removed on undo
//   L <inode> <size> <mtime> <path> the file as it was; it is appended to: cut back to <size>
//   S <n> <cut> <inode> <size> <mtime> <path>
//                                   the file as it was is kept as KVUNDO.<n>: put back, then
//                                   cut back to <cut> unless it is -1
//   I <inode> <size> <mtime> <path> the new file about to take the path's place
//   G <path>                        the file last identified is appended to from here on
//   Z <inode> <size> <path>         an appended file has reached this length
//   R <path>                        the run takes the file's name away (renamed to another):
//                                   no file there is what the run left
//   U                               the undo has begun: finish it whatever the files hold
//
// A line cut short by a crash is ignored: the change it was to allow had not begun.

namespace kv {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeader = "KVUNDO\t1\t";

fs::path backup_path(const GameDir& dir, long n) {
    return dir.root() / ("KVUNDO." + std::to_string(n));
}

std::string id_fields(const FileId& id) {
    return std::to_string(id.inode) + "\t" + std::to_string(id.size) + "\t" +
           std::to_string(id.mtime_ns);
}

std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

template <typename T>
T number(std::string_view text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) {
        throw RunError(err::kDeviceIo, "damaged journal line field " + std::string(text));
    }
    return value;
}

FileId id_from(const std::vector<std::string_view>& f, std::size_t at) {
    return FileId{number<std::uint64_t>(f[at]), number<std::uint64_t>(f[at + 1]),
                  number<std::int64_t>(f[at + 2])};
}

// What the journal on disk says about one file.
struct Target {
    char start = 'A';  // 'A', 'L' or 'S'
    std::uint64_t length = 0;
    long backup = 0;
    long long cut = -1;
    std::vector<FileId> exact;  // versions the run itself left or found
    bool grows = false;         // appended to since the last of them
    bool grow_known = false;    // the appended file's inode and length at least are known
    bool removed = false;       // the run took the name away: no file is one it left
    std::uint64_t grow_inode = 0;
    std::uint64_t grow_size = 0;
};

struct JournalText {
    bool has_header = false;
    bool undo_begun = false;
    std::string what;
    long last_backup = 0;
    std::vector<std::string> order;  // paths, first recorded first
    std::map<std::string, Target> targets;
};

JournalText parse(std::string_view text) {
    JournalText j;
    bool first = true;
    for (;;) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) break;  // a line cut short
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (first) {
            first = false;
            if (!line.starts_with(kHeader)) return j;
            j.has_header = true;
            j.what = std::string(line.substr(kHeader.size()));
            continue;
        }
        const auto f = split(line);
        const std::string_view kind = f[0];
        if (kind == "U") {
            j.undo_begun = true;
            continue;
        }
        const std::string path(f.back());
        auto [it, inserted] = j.targets.try_emplace(path);
        if (inserted) j.order.push_back(path);
        Target& t = it->second;
        if (kind == "A" && f.size() == 2) {
            if (inserted) t.grows = true;
        } else if (kind == "L" && f.size() == 5) {
            const FileId id = id_from(f, 1);
            t.start = 'L';
            t.length = id.size;
            t.exact.push_back(id);
            t.grows = t.grow_known = true;
            t.grow_inode = id.inode;
            t.grow_size = id.size;
        } else if (kind == "S" && f.size() == 7) {
            if (t.start == 'A' && !inserted) continue;  // created by the run: removed on undo
            t.start = 'S';
            t.backup = number<long>(f[1]);
            t.cut = number<long long>(f[2]);
            j.last_backup = std::max(j.last_backup, t.backup);
            t.exact.push_back(id_from(f, 3));
        } else if (kind == "I" && f.size() == 5) {
            t.exact.push_back(id_from(f, 1));
            t.grows = t.grow_known = false;
        } else if (kind == "G" && f.size() == 2) {
            t.grows = true;
            if (!t.exact.empty()) {
                t.grow_known = true;
                t.grow_inode = t.exact.back().inode;
                t.grow_size = t.exact.back().size;
            }
        } else if (kind == "R" && f.size() == 2) {
            t.removed = true;
            t.grows = t.grow_known = false;
        } else if (kind == "Z" && f.size() == 4) {
            t.grows = t.grow_known = true;
            t.grow_inode = number<std::uint64_t>(f[1]);
            t.grow_size = number<std::uint64_t>(f[2]);
        } else {
            throw RunError(err::kDeviceIo, "damaged journal line: " + std::string(line));
        }
    }
    return j;
}

fs::path full_path(const GameDir& dir, const std::string& recorded) {
    fs::path p(recorded);
    return p.is_absolute() ? p : dir.root() / p;
}

// Whether the file is no longer anything the interrupted run left in it: then it has been
// changed since, by the playing program or by hand.
bool played_on(const GameDir& dir, const std::string& path, const Target& t) {
    const std::optional<FileId> now = dir.file_id(full_path(dir, path));
    // Gone: played on if it was there before the run, or once the run is known to have made
    // it (a replacement's new file recorded before its rename may never have taken its place).
    if (!now) return !t.removed && (t.start != 'A' || t.grow_known);
    if (std::find(t.exact.begin(), t.exact.end(), *now) != t.exact.end()) return false;
    if (t.grows) {
        if (!t.grow_known) return t.start != 'A';
        return now->inode != t.grow_inode || now->size < t.grow_size;
    }
    return true;
}

// Whether rolling the journal back would erase play made since the run was interrupted. A
// rollback once begun is finished whatever the files hold.
bool game_played_on(const GameDir& dir, const JournalText& j) {
    if (j.undo_begun) return false;
    return std::any_of(j.order.begin(), j.order.end(), [&](const std::string& path) {
        return played_on(dir, path, j.targets.at(path));
    });
}

// A replacement's temporary file left by a crash is of no use; one that cannot be removed
// (not a file at all) is left alone.
void remove_temp_of(const GameDir& dir, const fs::path& path) {
    try {
        dir.remove(GameDir::temp_path_for(path), false);
    } catch (const RunError&) {
    }
}

// Removes the kept files 1..`last` and the one after (kept just before a crash and never
// recorded).
void remove_backups(const GameDir& dir, long last) {
    for (long n = last + 1; n >= 1; --n) dir.remove(backup_path(dir, n), false);
}

// Kept files that a completed run had no time to remove; they are numbered from 1.
void remove_leftover_backups(const GameDir& dir) {
    for (long n = 1; dir.file_id(backup_path(dir, n)); ++n) dir.remove(backup_path(dir, n), false);
}

Recovery roll_back(const GameDir& dir, bool check_play) {
    const fs::path journal = dir.root() / kJournalFile;
    const std::optional<std::vector<std::uint8_t>> bytes = dir.read_bytes(kJournalFile);
    if (!bytes) {
        remove_leftover_backups(dir);
        return {};
    }
    const JournalText j =
        parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    Recovery result{Recovery::Outcome::kUndone, j.what};
    if (!j.has_header) {
        // Cut short while it was being opened: nothing was changed yet.
        remove_backups(dir, 0);
        dir.remove(journal);
        return {};
    }

    if (check_play && game_played_on(dir, j)) {
        dir.put_back(journal, dir.root() / kSetAsideJournalFile);
        remove_backups(dir, j.last_backup);
        for (const std::string& p : j.order) {
            remove_temp_of(dir, full_path(dir, p));
        }
        return {Recovery::Outcome::kSetAside, j.what};
    }
    if (!j.undo_begun) {
        // From here on the files are no longer what the run left; a recovery interrupted now
        // must not take them for a game played on. A last line cut short goes first, so that
        // the mark is a line of its own.
        try {
            const std::size_t whole = static_cast<std::size_t>(
                std::find(bytes->rbegin(), bytes->rend(), '\n').base() - bytes->begin());
            if (whole < bytes->size()) dir.cut(journal, whole);
            dir.append_flushed(journal, "U\n");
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
            dir.remove(path, false);
            continue;
        }
        std::optional<long long> cut;
        if (t.start == 'L') cut = static_cast<long long>(t.length);
        if (t.start == 'S') {
            const fs::path kept = backup_path(dir, t.backup);
            if (dir.file_id(kept)) dir.put_back(kept, path);
            if (t.cut >= 0) cut = t.cut;
        }
        if (cut) {
            const std::optional<FileId> now = dir.file_id(path);
            if (now && now->size > static_cast<std::uint64_t>(*cut)) {
                dir.cut(path, static_cast<std::uint64_t>(*cut));
            }
        }
    }
    for (const fs::path& d : dirs) dir.flush_directory(d);
    remove_backups(dir, j.last_backup);
    dir.remove(journal);
    return result;
}

}  // namespace

Recovery recover_interrupted_night(const GameDir& dir) {
    return roll_back(dir, true);
}

Recovery inspect_interrupted_run(const GameDir& dir) {
    const std::optional<std::vector<std::uint8_t>> bytes = dir.read_bytes(kJournalFile);
    if (!bytes) return {};
    const JournalText j =
        parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!j.has_header) return {};
    if (game_played_on(dir, j)) return {Recovery::Outcome::kSetAside, j.what};
    return {Recovery::Outcome::kUndone, j.what};
}

std::string recovery_line(const Recovery& recovery) {
    switch (recovery.outcome) {
        case Recovery::Outcome::kUndone:
            return "An interrupted " + recovery.what + " was undone: the game is as before it.";
        case Recovery::Outcome::kSetAside:
            return "WARNING: Interrupted " + recovery.what +
                   " not undone: the game was played since.";
        case Recovery::Outcome::kNothing:
            break;
    }
    return "";
}

Journal::Journal(const GameDir& dir, std::string what)
    : dir_(dir), journal_path_(dir.root() / kJournalFile) {
    if (dir_.file_id(journal_path_)) {
        throw RunError(err::kPathFileAccess,
                       journal_path_.string() + " is there: an interrupted run is not undone");
    }
    try {
        dir_.append_flushed(journal_path_, std::string(kHeader) + what + "\n");
        dir_.flush_directory(dir_.root());
    } catch (const RunError&) {
        try {
            dir_.remove(journal_path_);
        } catch (const RunError&) {
        }
        throw;
    }
    open_ = true;
    dir_.record_changes(this);
}

Journal::~Journal() {
    if (open_) dir_.record_changes(nullptr);
}

void Journal::stop() {
    open_ = false;
    dir_.record_changes(nullptr);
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
    e.length = e.recorded_size = length;
    entries_.push_back(e);
    by_path_.emplace(e.path, entries_.size() - 1);
    return entries_.size() - 1;
}

// Writes `lines` to the journal and flushes it, after the lengths that the files appended to
// have reached since they were last written down.
void Journal::write(std::string lines) {
    std::vector<std::pair<std::size_t, std::uint64_t>> sizes;
    std::string text;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (!e.growing) continue;
        const std::optional<FileId> id = dir_.file_id(full(e.path));
        if (!id || id->size == e.recorded_size) continue;
        text += "Z\t" + std::to_string(id->inode) + "\t" + std::to_string(id->size) + "\t" +
                e.path + "\n";
        sizes.emplace_back(i, id->size);
    }
    text += lines;
    dir_.append_flushed(journal_path_, text);
    for (auto [i, size] : sizes) entries_[i].recorded_size = size;
}

void Journal::before_append(std::string_view name) {
    if (auto known = by_name_.find(name); known != by_name_.end()) {
        Entry& e = entries_[known->second];
        if (!e.growing) {
            write("G\t" + e.path + "\n");
            e.growing = e.appended = true;
        }
        return;
    }
    const fs::path path = dir_.real_path(name);
    std::string key = key_of(path);
    std::size_t i = 0;
    if (auto it = by_path_.find(key); it != by_path_.end()) {
        i = it->second;
        if (!entries_[i].growing) write("G\t" + key + "\n");
    } else if (const std::optional<FileId> id = dir_.file_id(path)) {
        write("L\t" + id_fields(*id) + "\t" + key + "\n");
        i = add(std::move(key), Start::kLength, id->size);
    } else {
        write("A\t" + key + "\n");
        i = add(std::move(key), Start::kAbsent, 0);
    }
    entries_[i].growing = entries_[i].appended = true;
    by_name_.emplace(std::string(name), i);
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
        const std::optional<FileId> id = dir_.file_id(path);
        lines += id ? "L\t" + id_fields(*id) + "\t" + key + "\n" : "A\t" + key + "\n";
        known.push_back({name, std::move(key), id});
    }
    if (lines.empty()) return;
    write(std::move(lines));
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
    const std::optional<FileId> id = dir_.file_id(path);
    if (!id) {
        write("A\t" + key + "\n");
        add(std::move(key), Start::kAbsent, 0);
        return;
    }
    const int n = backups_ + 1;
    const fs::path kept = backup_path(dir_, n);
    // A file appended to first is kept with what the run appended: cut back when put back.
    const long long cut =
        it != by_path_.end() ? static_cast<long long>(entries_[it->second].length) : -1;
    try {
        dir_.keep(path, kept);
        write("S\t" + std::to_string(n) + "\t" + std::to_string(cut) + "\t" + id_fields(*id) +
              "\t" + key + "\n");
    } catch (const RunError&) {
        try {
            dir_.remove(kept, false);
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
    write("I\t" + id_fields(new_file) + "\t" + key + "\n");
    e.growing = false;
    ++append_resets_;
    e.recorded_size = new_file.size;
}

void Journal::before_remove(const fs::path& path) {
    before_replace(path);  // the old file kept, or noted as not there
    const std::string key = key_of(path);
    write("R\t" + key + "\n");
    entries_[by_path_.at(key)].growing = false;
    ++append_resets_;
}

void Journal::commit() {
    if (!open_) return;
    std::set<fs::path> dirs{dir_.root()};
    for (const Entry& e : entries_) {
        const fs::path path = full(e.path);
        dirs.insert(path.parent_path());
        if (e.appended) dir_.flush_file(path);
    }
    for (const fs::path& d : dirs) dir_.flush_directory(d);
    dir_.remove(journal_path_, false);  // the commit point
    stop();
    // Until the removal is on disk a power cut may bring the journal back, and the next start
    // then rolls the whole run back: the game is consistent either way. What was kept is no
    // longer needed; files a crash leaves are removed at the next start.
    try {
        dir_.flush_directory(dir_.root());
        for (int n = backups_; n >= 1; --n) dir_.remove(backup_path(dir_, n), false);
    } catch (const RunError&) {
    }
}

Recovery Journal::undo() {
    if (!open_) return {};
    stop();
    return roll_back(dir_, false);
}

}  // namespace kv
