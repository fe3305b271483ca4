#include "datatool/snapshots.h"

#include <algorithm>
#include <set>

#include "datatool/game_files.h"
#include "gamedata/numbers.h"

namespace kv {

std::string snapshots_table(const std::vector<SnapshotInfo>& snapshots) {
    if (snapshots.empty()) return "No snapshots in " + std::string(kBackupFolder) + ".\n";
    std::size_t name_width = 4;
    std::size_t bytes_width = 5;
    std::uint64_t total = 0;
    for (const SnapshotInfo& s : snapshots) {
        name_width = std::max(name_width, s.name.size());
        bytes_width = std::max(bytes_width, std::to_string(s.bytes).size());
        total += s.bytes;
    }
    const auto pad = [](const std::string& text, std::size_t width) {
        return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
    };
    const auto row = [&](const std::string& name, const std::string& made, const std::string& by,
                         const std::string& bytes) {
        return pad(name, name_width + 2) + pad(made, 28) + pad(by, 9) +
               std::string(bytes_width - bytes.size(), ' ') + bytes + "\n";
    };
    std::string text = row("NAME", "MADE", "BY", "BYTES");
    for (const SnapshotInfo& s : snapshots) {
        text += row(s.name, made_text(s), s.by, std::to_string(s.bytes));
    }
    text += std::to_string(snapshots.size()) +
            (snapshots.size() == 1 ? " snapshot, " : " snapshots, ") + std::to_string(total) +
            " bytes in all.\n";
    return text;
}

nlohmann::ordered_json snapshots_json(const std::vector<SnapshotInfo>& snapshots) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SnapshotInfo& s : snapshots) {
        list.push_back({{"name", s.name}, {"made", made_iso(s)}, {"by", s.by}, {"bytes", s.bytes}});
    }
    return list;
}

namespace {

// Whether the two files hold the same bytes, read in blocks.
bool same_bytes(const GameDir& a_dir, std::string_view a, const GameDir& b_dir,
                std::string_view b) {
    std::error_code ec;
    if (std::filesystem::file_size(a_dir.resolve(a), ec) !=
        std::filesystem::file_size(b_dir.resolve(b), ec)) {
        return false;
    }
    ByteSource left(a_dir, a);
    ByteSource right(b_dir, b);
    std::vector<char> x(64 * 1024), y(64 * 1024);
    for (;;) {
        const std::size_t n = left.read(x.data(), x.size());
        std::size_t m = 0;
        while (m < n) {
            const std::size_t got = right.read(y.data() + m, n - m);
            if (got == 0) return false;
            m += got;
        }
        if (n == 0) return right.read(y.data(), 1) == 0;
        if (!std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), y.begin()))
            return false;
    }
}

}  // namespace

RestorePlan plan_restore(const GameDir& dir, const SnapshotInfo& snapshot) {
    const GameDir held(snapshot.path);
    RestorePlan plan;
    std::set<std::string> kept;
    for (GameFile& f : snapshot_files(snapshot)) {
        kept.insert(file_key(dir.resolve(f.name)));
        if (dir.exists(f.name) && same_bytes(dir, f.name, held, f.stored)) continue;
        plan.replace.push_back(std::move(f));
    }
    // The game's files as both its GAME.CFG and the snapshot's name them: a bulletin under a
    // score path changed since is not left behind.
    for (const GameDir* settings : {&dir, &held}) {
        for (const GameFile& f : game_files(dir, *settings)) {
            if (kept.insert(file_key(dir.resolve(f.name))).second) plan.remove.push_back(f.name);
        }
    }
    return plan;
}

std::string restore_snapshot(GameDir& dir, const SnapshotInfo& snapshot, const RestorePlan& plan,
                             const Clock& clock) {
    // Every file the restore changes is replaced or removed whole: the snapshot may keep it by
    // a hard link.
    std::vector<std::string_view> whole;
    for (const GameFile& f : plan.replace) whole.push_back(f.name);
    for (const std::string& name : plan.remove) whole.push_back(name);
    return change_with_snapshot(dir, RunKind::kRestore, clock, whole, [&] {
        const GameDir held(snapshot.path);
        for (const GameFile& f : plan.replace) dir.replace_by_copy(f.name, held.resolve(f.stored));
        for (const std::string& name : plan.remove) dir.remove(name);
    });
}

}  // namespace kv
