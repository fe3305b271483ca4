// A league of boards: every board's empires and scores in one table, carried between the boards
// as packet files (datatool/league_packet.h) in folders that each board's mailer sends and
// receives. Scores only: no board's night depends on another's.
//
// The hub, one board, takes every member's scores packet and sends each member the league's
// table; every member shares a key of its own with the hub only. The settings and the state are
// in the folder KVLEAGUE of the game (never in the game's own files), each replaced whole
// (written beside, flushed, renamed): LEAGUE.CFG, the settings with the keys (readable by its
// owner only), and STATE.JSN, what was taken and sent and each board's last packet. Refused
// packets are kept in KVLEAGUE/REFUSED, each with a line giving why beside it.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "datatool/driver.h"
#include "datatool/league_packet.h"
#include "gamedata/game_catalogue.h"

namespace kv {

inline constexpr const char* kLeagueSettingsFile = "LEAGUE.CFG";
inline constexpr const char* kLeagueStateFile = "STATE.JSN";
inline constexpr const char* kLeagueRefusedFolder = "REFUSED";
// The league's folder KVLEAGUE and its bulletin's twins LEAGUE.ASC and LEAGUE.ANS, written by
// every sync into the game directory, are named in the catalogue (gamedata/game_catalogue.h).
// A board whose last night is this many nights before the newest night of the league is
// silent.
inline constexpr long kSilentNights = 7;

// `KVDATA league ...`: the arguments after "league". Exit status as KVDATA's: 1 when a packet
// was refused (sync) or the command was (nothing changed), 2 usage, 3 a file.
int run_league(DataSession& session, std::span<const std::string> args);

// The league's table as the game's own board has it: the hub's from every board's last
// packet and its own game, a member's the hub's last table.
struct LeagueTable {
    std::string league;
    int node = 0;                       // this board's node
    std::vector<LeagueBoard> boards;    // by node
    std::vector<LeagueEmpire> empires;  // ranked: score, highest first, then node, then slot
};

// The table as the last sync left it in the game's KVLEAGUE (the hub's own board as that sync
// read it), or nothing when the game is in no league.
std::optional<LeagueTable> read_league_table(const GameDir& dir);

// Whether the board is silent: its last night at least kSilentNights before the newest.
bool is_silent(const LeagueBoard& board, const LeagueTable& table);

// `show`'s forms: the JSON object and the text that fits 80 columns.
std::string league_json(const LeagueTable& table);
std::string league_text(const LeagueTable& table, Charset charset);

// The league bulletin's ASCII and ANSI twins (code page 437, CR LF, 80 columns), as the score
// bulletin looks: the leading empires and this board's own, and the silent boards.
std::string league_bulletin(const LeagueTable& table, bool ansi);

// The page's League section (empty when the game is in no league): the boards with their last
// nights, the leading empires and this board's own, every name escaped.
std::string league_section_html(const GameDir& dir, std::ostream& warnings);

// The empires a board shows (the bulletin, the page, a member's table): the leading
// kTableLeaders and those of `node`, in rank order.
std::vector<LeagueEmpire> leading_and_own(const std::vector<LeagueEmpire>& ranked, int node);

}  // namespace kv
