// The galaxy's pool of free planets grows with the number of empires, and every slot gets the
// new day's turns and one more day on its counter.
#include "console/progress.h"
#include "gamedata/game_catalogue.h"
#include "gamedata/game_dir.h"
#include "maintenance/phases.h"

namespace kv {

namespace {
constexpr i32 kPlanetsPerEmpire = 3;
}  // namespace

void new_planets_phase(Night& night) {
    TaskProgress progress(night.screen, maint_screen::kNewPlanetsRow, night.background);
    progress.start("Finding new planets........................");

    // Every slot but an empty one is an empire: the computer empire and blank names count.
    i32 occupied = 0;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        progress.tick();
        if (!night.players[slot].is_empty()) ++occupied;
    }

    // The trace of the pool's growth, rewritten at every run.
    TextWriter trace(night.dir, kTraceFile, TextWriter::Mode::kReplace);
    trace.line("Pl= " + num_text(occupied));
    GameRecord& game = night.game;
    guarded([&] { game.planets = add32(game.planets, mul32(kPlanetsPerEmpire, occupied)); });
    trace.line("game.planets=" + num_text(game.planets));
    trace.close();

    progress.tick();
    progress.finish();
}

void daily_turns_phase(Night& night) {
    TaskProgress progress(night.screen, maint_screen::kDailyTurnsRow, night.background);
    progress.start("Updating turns........................");

    for (int slot = 1; slot <= kSlotCount; ++slot) {
        PlayerRecord& player = night.players[slot];
        player.turns_left = night.game.daily_turns;
        guarded([&] { player.day_count = add16(player.day_count, 1); });
        progress.tick();
    }

    progress.tick();
    progress.finish();
}

}  // namespace kv
