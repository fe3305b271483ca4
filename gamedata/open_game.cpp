#include "gamedata/open_game.h"

#include "gamedata/snapshot.h"

namespace kv {

namespace {

// What became of the run whose journal the start found (or did not), for its snapshot.
SnapshotRun snapshot_run(const InterruptedRun& run) {
    if (!run.found()) return SnapshotRun::kCommitted;  // the part was flushed before the commit
    // Rolled back, or cut short before it changed anything: the snapshot is of no use. Left as
    // it stands after a change (made only once the snapshot was whole): it is the way back.
    if (run.outcome() == Recovery::Outcome::kSetAside ||
        run.outcome() == Recovery::Outcome::kForeign) {
        return run.changed() ? SnapshotRun::kKept : SnapshotRun::kUndone;
    }
    return SnapshotRun::kUndone;
}

}  // namespace

Recovery recover_interrupted_run(GameDir& dir) {
    InterruptedRun run(dir);
    const std::string named = settle_snapshots(dir, snapshot_run(run));
    Recovery recovery = run.finish();
    if (recovery.outcome == Recovery::Outcome::kSetAside ||
        recovery.outcome == Recovery::Outcome::kForeign) {
        recovery.snapshot = named;
    }
    return recovery;
}

std::optional<OpenGame> lock_and_recover_interrupted_run(GameDir& dir, GameDirLock::Mode mode,
                                                         std::chrono::milliseconds wait) {
    Recovery recovery;
    std::optional<RunError> failed;
    const auto recover = [&] {
        try {
            recovery = recover_interrupted_run(dir);
        } catch (const RunError& e) {
            failed = e;
        }
    };
    if (mode == GameDirLock::Mode::kShared && dir.exists(kJournalFile)) {
        std::optional<GameDirLock> alone =
            GameDirLock::acquire_within(dir.root(), GameDirLock::Mode::kExclusive, wait);
        if (!alone) return std::nullopt;
        recover();
    }
    std::optional<GameDirLock> lock = GameDirLock::acquire_within(dir.root(), mode, wait);
    if (!lock) return std::nullopt;
    if (mode == GameDirLock::Mode::kExclusive) recover();
    return OpenGame{dir, std::move(*lock), std::move(recovery), std::move(failed)};
}

std::string game_folder_problem(const std::filesystem::path& folder) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(folder, ec);
    if (std::filesystem::is_directory(status)) return {};
    return "the game folder " + folder.string() +
           (std::filesystem::exists(status) ? " is not a folder" : " does not exist");
}

}  // namespace kv
