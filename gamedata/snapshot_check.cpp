// What stops a snapshot before it is begun: the snapshot step's conditions, tested as the
// system calls that take it would meet them, with nothing made.
#include "gamedata/file_system.h"
#include "gamedata/game_record.h"
#include "gamedata/snapshot.h"
#include "gamedata/sys_calls.h"

namespace kv {
namespace fs = std::filesystem;

namespace {
RunError refusal(int error, const std::string& what, const fs::path& path) {
    return RunError(os::game_error(error), "no snapshot of the game can be made: " + what + " " +
                                               path.string() + ": " + os::error_text(error));
}
}  // namespace

std::optional<SnapshotRefusal> snapshot_refusal(const GameDir& dir) {
    // KVBACKUP may be a link to another disk: what it leads to is the folder.
    const fs::path backup = dir.resolve(kBackupFolder);
    const std::optional<os::Existing> there = Sys(dir.faults()).inspect(backup);
    int error = os::last_error();
    if (!there && !os::is_not_found(error)) {
        return SnapshotRefusal{kBackupFolder, refusal(error, "cannot examine", backup)};
    }
    std::error_code link;
    if (there ? !there->directory : fs::is_symlink(fs::symlink_status(backup, link))) {
        return SnapshotRefusal{
            kBackupFolder,
            RunError(err::kPathNotFound,
                     "no snapshot of the game can be made: " + backup.string() +
                         (there ? " is a file, not a folder" : " is a link to nothing"))};
    }
    const fs::path folder = there ? backup : dir.root();
    if (!os::may_make_in(folder, error)) {
        return SnapshotRefusal{kBackupFolder, refusal(error, "cannot make a folder in", folder)};
    }
    std::vector<GameFile> files;
    try {
        files = game_files(dir);
    } catch (const RunError& e) {
        return SnapshotRefusal{kConfigFile, e};  // the bulletin's name cannot be had
    }
    for (const GameFile& f : files) {
        const fs::path path = dir.real_path(f.name);
        if (!os::may_read(path, error)) {
            return SnapshotRefusal{f.name, refusal(error, "cannot read", path)};
        }
    }
    return std::nullopt;
}

}  // namespace kv
