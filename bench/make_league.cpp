// make_league DIR [--boards N]: a league's hub at the size the bench measures (500 boards when
// not given). DIR/hub is the hub's game: a saved game whose 20 slots hold empires, with a night
// of history, hosting the league BENCH as node 1 with the members 2..N, each added through
// `KVDATA league add` with a key of its own and a folder DIR/to/NODE; DIR/in, the hub's inbound,
// holds each member's scores packet of 20 empires, signed with its key, as the members' syncs
// after their nights would leave them there. Then `KVDATA league sync` in DIR/hub is the sync
// the bench times (bench/league.sh).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench/stress_game.h"
#include "datatool/driver.h"
#include "datatool/league_packet.h"
#include "gamedata/player_record.h"

namespace {

namespace fs = std::filesystem;

std::string key_of(int node) {
    return "bench-league-key-of-node-" + std::to_string(node);
}

// The empires of a board: 20, named as long as players name them, with scores spread so that
// the boards interleave in the table.
kv::LeagueEmpire empire(int node, int slot) {
    const kv::i64 score = 1000 + (static_cast<kv::i64>(node) * 7919 + slot * 104729) % 2000000;
    return {node,
            slot,
            "Empire " + std::to_string(slot) + " of the board " + std::to_string(node),
            score,
            score / 200,
            score / 10,
            0};
}

int tool(kv::GameDir& dir, std::vector<std::string> args) {
    std::istringstream in;
    std::ostringstream out, err;
    kv::DataSession session{dir, in, out, err};
    const int status = kv::run_data_tool(session, args);
    if (status != 0)
        std::fprintf(stderr, "make_league: KVDATA %s: %s", args[1].c_str(), err.str().c_str());
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-' || (argc != 2 && argc != 4) ||
        (argc == 4 && std::string(argv[2]) != "--boards")) {
        std::fprintf(stderr, "usage: make_league DIR [--boards N]\n");
        return 2;
    }
    const int boards = argc == 4 ? std::atoi(argv[3]) : 500;
    if (boards < 2 || boards > kv::kMaxBoards) {
        std::fprintf(stderr, "make_league: --boards is 2 to %d\n", kv::kMaxBoards);
        return 2;
    }
    try {
        const fs::path root = fs::absolute(argv[1]);
        fs::create_directories(root / "hub");
        fs::create_directories(root / "in");
        kv::GameDir hub(root / "hub");
        const kv::Date night{2027, 1, 4};
        if (!kv::bench::save_new_game(hub, night, 9 * 3600).saved)
            throw std::runtime_error("the save failed");
        kv::PlayerTable players = kv::PlayerTable::decode(*hub.read_bytes(kv::kPlayerFile));
        std::string history = "night,slot,empire,score,planets,population,credits\r\n";
        for (int slot = 1; slot <= kv::kSlotCount; ++slot) {
            const kv::LeagueEmpire e = empire(1, slot);
            kv::PlayerRecord& p = players[slot];
            if (slot > 1) p.name = "Player " + std::to_string(slot);
            p.empire_name = e.empire;
            p.score = static_cast<kv::i32>(e.score);
            p.ore_planets = static_cast<kv::i16>(e.planets);
            p.population = static_cast<kv::i32>(e.population);
            history += "2027-01-04," + std::to_string(slot) + "," + e.empire + "," +
                       std::to_string(e.score) + "," + std::to_string(e.planets) + "," +
                       std::to_string(e.population) + ",0\r\n";
        }
        players.store(hub);
        hub.replace("KVHIST.CSV", std::span(reinterpret_cast<const std::uint8_t*>(history.data()),
                                            history.size()));
        if (tool(hub, {"league", "host", "BENCH", "--node", "1", "--board", "The bench's hub",
                       "--inbound", "../in"}) != 0)
            return 1;
        for (int node = 2; node <= boards; ++node) {
            const std::string folder = "../to/" + std::to_string(node);
            fs::create_directories(root / "hub" / folder);
            if (tool(hub, {"league", "add", std::to_string(node), "--key", key_of(node),
                           "--outbound", folder}) != 0)
                return 1;
            kv::Packet p;
            p.league = "BENCH";
            p.sender = node;
            p.receiver = 1;
            p.sequence = 1;
            p.made = "2027-01-04T03:30:00Z";
            p.kind = kv::PacketKind::kScores;
            p.board = "Member board number " + std::to_string(node);
            p.night = "2027-01-04";
            for (int slot = 1; slot <= kv::kSlotCount; ++slot)
                p.empires.push_back(empire(node, slot));
            const std::string text = kv::packet_text(p, key_of(node));
            hub.replace_exact(
                root / "in" / kv::packet_name(node, 1),
                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_league: %s\n", e.what());
        return 1;
    }
    return 0;
}
