// What the restore's fault and crash tests share: a game with a night's snapshot and a day
// played since, and KVDATA restore --yes on it with a fault plan.
#pragma once

#include <sstream>
#include <string>

#include "datatool/driver.h"
#include "gamedata/clock.h"
#include "gamedata/snapshot.h"
#include "maintenance/busy_game.h"
#include "maintenance/night_crash.h"
#include "support/temp_dir.h"

namespace kv::test {

// The game after a night and a day's play, with the night's snapshot in KVBACKUP.
inline Files played_game_with_snapshot() {
    TempGameDir t(memory_temp_root());
    t.put_files(small_busy_game());
    EXPECT_EQ(stopped_clock_night(t.dir()), 0);
    t.put("SAB.DAT", t.get("SAB.DAT") + " 2 \r\n 3 \r\n 5 \r\n 1 \r\n");
    t.put("19.ASC", "");
    t.put("KVHIST.OLD", "night,slot\r\n");
    return t.all_files();
}

inline std::string night_snapshot_name() {
    return "20240310-030017+0000-night";
}

// KVDATA restore NAME --yes with its clock stopped, on `dir`.
inline int restore_yes(GameDir& dir) {
    const FixedClock clock({2024, 3, 10}, 15 * 3600);
    std::istringstream in;
    std::ostringstream out, err;
    DataSession session{dir, in, out, err, Charset::kUtf8, &clock};
    return run_data_tool(session,
                         std::vector<std::string>{"restore", night_snapshot_name(), "--yes"});
}

}  // namespace kv::test
