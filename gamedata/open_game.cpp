#include "gamedata/open_game.h"

namespace kv {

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
