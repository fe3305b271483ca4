#include "gamedata/game_change.h"

#include <algorithm>
#include <array>

#include "gamedata/snapshot_list.h"

namespace kv {

namespace {

// The snapshots of `by` there are now, by name.
std::vector<std::string> snapshots_of(const GameDir& dir, std::string_view by) {
    std::vector<std::string> names;
    for (const SnapshotInfo& s : list_snapshots(dir)) {
        if (s.by == by) names.push_back(s.name);
    }
    return names;
}

// Keeping none: the snapshots of the earlier runs of `by` are removed. The names removed; one
// that could not be removed is left to the next run.
std::vector<std::string> remove_snapshots_of(GameDir& dir, std::string_view by) {
    std::vector<std::string> removed = snapshots_of(dir, by);
    try {
        prune_snapshots(dir, by, 0);
    } catch (const RunError&) {
    }
    const std::vector<std::string> left = snapshots_of(dir, by);
    std::erase_if(removed, [&left](const std::string& name) {
        return std::find(left.begin(), left.end(), name) != left.end();
    });
    return removed;
}

}  // namespace

std::string_view journal_what(RunKind kind) {
    constexpr std::array<std::string_view, 5> kWhat = {"night", "save", "import", "removal",
                                                       "restore"};
    return kWhat[static_cast<std::size_t>(kind)];
}

// RunKind names the kinds in the order kSnapshotKinds lists them.
static_assert(snapshot_kind(RunKind::kNight) == "night" &&
              snapshot_kind(RunKind::kSave) == "save" &&
              snapshot_kind(RunKind::kImport) == "import" &&
              snapshot_kind(RunKind::kRemove) == "remove" &&
              snapshot_kind(RunKind::kRestore) == "restore");

GameChange::GameChange(GameDir& dir, RunKind kind, const Clock& clock,
                       std::span<const std::string_view> replaced, ChangeOptions options)
    : dir_(dir),
      kind_(kind),
      clock_(clock),
      replaced_(replaced.begin(), replaced.end()),
      options_(std::move(options)) {
    if (!options_.journal) return;
    journal_.emplace(dir_, std::string(journal_what(kind_)));
}

GameChange::~GameChange() {
    if (appends_) dir_.buffer_appends(nullptr);
}

void GameChange::begin() {
    if (journal_ && !options_.appended.empty()) journal_->will_append(options_.appended);
    if (options_.keep > 0) {
        if (options_.checked_game) {
            if (const std::optional<SnapshotRefusal> refused =
                    snapshot_refusal(*options_.checked_game)) {
                throw refused->error;
            }
        }
        const std::vector<std::string_view> whole(replaced_.begin(), replaced_.end());
        snapshot_.emplace(dir_, snapshot_kind(kind_), clock_, whole);
        snapshot_name_ = snapshot_->name();
    }
    if (options_.hold_appends) {
        appends_.emplace(dir_.write_site(),
                         [&dir = dir_](std::string_view name) { return dir.resolve(name); });
        dir_.buffer_appends(&*appends_);
    }
    state_ = State::kChanging;
}

void GameChange::commit() {
    if (appends_) appends_->close();  // every entry on disk before the files are flushed
    if (snapshot_) snapshot_->flush();
    state_ = State::kFlushed;
    if (journal_) journal_->commit();
    state_ = State::kCommitted;
    if (snapshot_) {
        snapshot_->finish(options_.keep);
    } else if (options_.keep <= 0) {
        removed_ = remove_snapshots_of(dir_, snapshot_kind(kind_));
    }
}

Recovery GameChange::undo() {
    if (!is_open()) return {};
    state_ = State::kLeft;  // until every step below is done
    if (appends_) {
        // What is still held is dropped before the files are put back.
        dir_.buffer_appends(nullptr);
        appends_.reset();
    }
    // The snapshot first: one that cannot be removed leaves the journal too, and the next
    // start's recovery removes both.
    if (snapshot_) snapshot_->discard();
    Recovery undone = journal_ ? journal_->undo() : Recovery{};
    state_ = State::kUndone;
    return undone;
}

}  // namespace kv
