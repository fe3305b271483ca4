// What the snapshot tests share: KVDATA and the night with their clocks stopped, and the
// snapshots' names and files.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "datatool/driver.h"
#include "gamedata/snapshot_list.h"
#include "maintenance/driver.h"
#include "maintenance/night_crash.h"
#include "support/temp_dir.h"

namespace kv::test {

inline const FixedClock kToolClock({2024, 3, 10}, 14 * 3600 + 5 * 60);

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// KVDATA with its clock stopped.
inline Ran kvdata(const TempGameDir& t, std::vector<std::string> args, const std::string& in = "",
                  const Clock& clock = kToolClock) {
    std::istringstream input(in);
    std::ostringstream out, err;
    DataSession session{t.dir(), input, out, err, Charset::kUtf8, &clock};
    Ran ran;
    ran.status = run_data_tool(session, args);
    ran.out = out.str();
    ran.err = err.str();
    return ran;
}

// A night at `seconds` past midnight of `date`.
inline int night_at(GameDir& dir, int seconds, int keep = kDefaultKeepNights,
                    Date date = {2024, 3, 10}) {
    Screen screen;
    GameRandom random;
    FixedClock clock(date, seconds);
    std::string warning;
    NightOptions options;
    options.keep_nights = keep;
    return run_maintenance(dir, screen, random, clock, warning, options);
}

// The files a snapshot folder holds, by their names in it.
inline Files held(const TempGameDir& t, const std::string& name) {
    Files files;
    for (const auto& [path, bytes] : t.all_files()) {
        const std::string prefix = std::string(kBackupFolder) + "/" + name + "/";
        if (path.starts_with(prefix)) files[path.substr(prefix.size())] = bytes;
    }
    return files;
}

inline std::vector<std::string> names_of(const TempGameDir& t, std::string_view by = {}) {
    std::vector<std::string> names;
    for (const SnapshotInfo& s : list_snapshots(t.dir())) {
        if (by.empty() || s.by == by) names.push_back(s.name);
    }
    return names;
}

}  // namespace kv::test
