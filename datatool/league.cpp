#include "datatool/league.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "console/cp437.h"
#include "datatool/history.h"
#include "datatool/league_files.h"
#include "datatool/show.h"
#include "gamedata/dir_lock.h"
#include "gamedata/player_record.h"

namespace kv {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Args = std::span<const std::string>;

// A member as the hub knows it.
struct Member {
    int node = 0;
    std::string key;
    std::string outbound;
};

// KVLEAGUE/LEAGUE.CFG.
struct Settings {
    std::string league;
    bool hub = false;
    int node = 0;
    std::string board;  // code page 437
    std::string inbound;
    std::vector<Member> members;  // the hub's
    int hub_node = 0;             // a member's: its hub, its key and the hub's file box
    std::string key;
    std::string outbound;
};

// What was last taken from a sender and sent to a receiver.
struct Taken {
    i64 sequence = 0;
    std::string mac;  // hexadecimal
};
struct Sent {
    std::string name;
    std::string digest;  // of what the packet says, its header left out
};

// A board as the hub keeps its last packet (its empires by slot).
struct BoardScores {
    LeagueBoard board;
    std::vector<LeagueEmpire> empires;
};

// KVLEAGUE/STATE.JSN.
struct State {
    i64 sequence = 0;  // the last one this board gave a packet
    std::map<int, Taken> taken;
    std::map<int, Sent> sent;
    std::vector<BoardScores> boards;        // the hub's: every board's last packet, its own too
    std::vector<LeagueBoard> table_boards;  // a member's: the hub's last table
    std::vector<LeagueEmpire> table_empires;
};

fs::path league_path(const GameDir& dir, const char* name = nullptr) {
    fs::path p = dir.root() / kLeagueFolder;
    return name ? p / name : p;
}

// A name kept in the settings or the state: UTF-8 there, code page 437 here.
std::string cp437_of(const std::string& utf8) {
    char32_t refused = 0;
    return utf8_to_cp437(utf8, refused).value_or(std::string());
}

Json empire_json(const LeagueEmpire& e) {
    return {{"rank", e.rank},
            {"node", e.node},
            {"slot", e.slot},
            {"empire", cp437_to_utf8(e.empire)},
            {"score", e.score},
            {"planets", e.planets},
            {"population", e.population}};
}

LeagueEmpire empire_from(const Json& j) {
    return {j.at("node").get<int>(),
            j.at("slot").get<int>(),
            cp437_of(j.at("empire").get<std::string>()),
            j.at("score").get<i64>(),
            j.at("planets").get<i64>(),
            j.at("population").get<i64>(),
            j.at("rank").get<i64>()};
}

Json board_json(const LeagueBoard& b) {
    return {{"node", b.node},
            {"board", cp437_to_utf8(b.board)},
            {"night", b.night},
            {"received", b.received}};
}

// A board as the state keeps it. Its night and moment reach the page and the bulletin as they
// stand, so a state file edited by hand must hold a date and a UTC time there, as a packet must.
LeagueBoard board_from(const Json& j) {
    LeagueBoard b{j.at("node").get<int>(), cp437_of(j.at("board").get<std::string>()),
                  j.at("night").get<std::string>(), j.at("received").get<std::string>()};
    if (!iso_day_number(b.night) || !is_utc_text(b.received))
        throw std::invalid_argument("a board's night or moment is not a date and a UTC time");
    return b;
}

// Reads one of KVLEAGUE's files: nothing when it is not there, a RunError when it is damaged.
std::optional<Json> read_json(const GameDir& dir, const char* name) {
    const fs::path path = league_path(dir, name);
    std::string why;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return std::nullopt;
    const std::optional<std::string> text = read_regular_file(path, 64u << 20, why);
    if (!text) throw RunError(err::kFileNotFound, "cannot read " + path.string() + ": " + why);
    Json j = Json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        throw RunError(err::kInputPastEnd,
                       "cannot read " + path.string() + ": it is not the league's JSON");
    return j;
}

std::optional<Settings> load_settings(const GameDir& dir) {
    const std::optional<Json> j = read_json(dir, kLeagueSettingsFile);
    if (!j) return std::nullopt;
    try {
        Settings s;
        s.league = j->at("league").get<std::string>();
        s.hub = j->at("role").get<std::string>() == "hub";
        s.node = j->at("node").get<int>();
        s.board = cp437_of(j->at("board").get<std::string>());
        s.inbound = j->at("inbound").get<std::string>();
        if (s.hub) {
            for (const Json& m : j->at("members"))
                s.members.push_back({m.at("node").get<int>(), m.at("key").get<std::string>(),
                                     m.at("outbound").get<std::string>()});
        } else {
            s.hub_node = j->at("hub").get<int>();
            s.key = j->at("key").get<std::string>();
            s.outbound = j->at("outbound").get<std::string>();
        }
        return s;
    } catch (const Json::exception&) {
        throw RunError(err::kInputPastEnd, "cannot read " +
                                               league_path(dir, kLeagueSettingsFile).string() +
                                               ": a setting is missing or of the wrong kind");
    }
}

State load_state(const GameDir& dir) {
    State st;
    const std::optional<Json> j = read_json(dir, kLeagueStateFile);
    if (!j) return st;
    try {
        st.sequence = j->at("sequence").get<i64>();
        for (const auto& [node, t] : j->at("taken").items())
            st.taken[std::stoi(node)] = {t.at("sequence").get<i64>(),
                                         t.at("hmac").get<std::string>()};
        for (const auto& [node, t] : j->at("sent").items())
            st.sent[std::stoi(node)] = {t.at("name").get<std::string>(),
                                        t.at("digest").get<std::string>()};
        for (const Json& b : j->at("boards")) {
            BoardScores scores{board_from(b), {}};
            if (b.contains("empires")) {
                for (const Json& e : b.at("empires")) scores.empires.push_back(empire_from(e));
            }
            st.boards.push_back(std::move(scores));
        }
        for (const Json& b : j->at("table_boards")) st.table_boards.push_back(board_from(b));
        for (const Json& e : j->at("table_empires")) st.table_empires.push_back(empire_from(e));
    } catch (const std::exception&) {
        throw RunError(err::kInputPastEnd, "cannot read " +
                                               league_path(dir, kLeagueStateFile).string() +
                                               ": it is not the league's state");
    }
    return st;
}

// Replaces the file at `path` (from the game directory) whole, written beside it, flushed and
// renamed over it; a file that already holds `text` is left as it is, so a sync that finds
// nothing new writes nothing.
void replace_if_changed(GameDir& dir, const fs::path& path, const std::string& text) {
    std::string why;
    if (read_regular_file(dir.root() / path, text.size(), why) == text) return;
    dir.replace_exact(path,
                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void write_league_file(GameDir& dir, const char* name, const std::string& text) {
    replace_if_changed(dir, fs::path(kLeagueFolder) / name, text);
}

void make_league_folder(const GameDir& dir) {
    const fs::path folder = league_path(dir);
    fs::create_directories(folder);
    // The keys are the owner's alone: the folder and the settings are closed to everyone else.
    keep_to_owner(folder, true);
}

void save_settings(GameDir& dir, const Settings& s) {
    Json j = {{"league", s.league},
              {"role", s.hub ? "hub" : "member"},
              {"node", s.node},
              {"board", cp437_to_utf8(s.board)},
              {"inbound", s.inbound}};
    if (s.hub) {
        Json members = Json::array();
        for (const Member& m : s.members)
            members.push_back({{"node", m.node}, {"key", m.key}, {"outbound", m.outbound}});
        j["members"] = members;
    } else {
        j["hub"] = s.hub_node;
        j["key"] = s.key;
        j["outbound"] = s.outbound;
    }
    make_league_folder(dir);
    const fs::path path = league_path(dir, kLeagueSettingsFile);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) {
        // Made empty and closed first: the replacement keeps the file's permissions, so the
        // keys are never in a file that others may read.
        std::ofstream(path, std::ios::binary).close();
    }
    keep_to_owner(path, false);
    write_league_file(dir, kLeagueSettingsFile, j.dump(2) + "\n");
}

void save_state(GameDir& dir, const State& st) {
    Json taken = Json::object(), sent = Json::object(), boards = Json::array();
    for (const auto& [node, t] : st.taken)
        taken[std::to_string(node)] = {{"sequence", t.sequence}, {"hmac", t.mac}};
    for (const auto& [node, t] : st.sent)
        sent[std::to_string(node)] = {{"name", t.name}, {"digest", t.digest}};
    for (const BoardScores& b : st.boards) {
        Json board = board_json(b.board);
        Json empires = Json::array();
        for (const LeagueEmpire& e : b.empires) empires.push_back(empire_json(e));
        board["empires"] = std::move(empires);
        boards.push_back(std::move(board));
    }
    Json table_boards = Json::array(), table_empires = Json::array();
    for (const LeagueBoard& b : st.table_boards) table_boards.push_back(board_json(b));
    for (const LeagueEmpire& e : st.table_empires) table_empires.push_back(empire_json(e));
    const Json j = {{"sequence", st.sequence},
                    {"taken", taken},
                    {"sent", sent},
                    {"boards", boards},
                    {"table_boards", table_boards},
                    {"table_empires", table_empires}};
    make_league_folder(dir);
    write_league_file(dir, kLeagueStateFile, j.dump() + "\n");
}

// Every empire of the hub's boards, ranked.
std::vector<LeagueEmpire> ranked(const std::vector<BoardScores>& boards) {
    std::vector<LeagueEmpire> all;
    for (const BoardScores& b : boards) all.insert(all.end(), b.empires.begin(), b.empires.end());
    std::sort(all.begin(), all.end(), [](const LeagueEmpire& a, const LeagueEmpire& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.node != b.node ? a.node < b.node : a.slot < b.slot;
    });
    for (std::size_t i = 0; i < all.size(); ++i) all[i].rank = static_cast<i64>(i + 1);
    return all;
}

LeagueTable table_of(const Settings& s, const State& st) {
    LeagueTable t;
    t.league = s.league;
    t.node = s.node;
    if (s.hub) {
        for (const BoardScores& b : st.boards) t.boards.push_back(b.board);
        t.empires = ranked(st.boards);
    } else {
        t.boards = st.table_boards;
        t.empires = st.table_empires;
    }
    std::sort(t.boards.begin(), t.boards.end(),
              [](const LeagueBoard& a, const LeagueBoard& b) { return a.node < b.node; });
    return t;
}

// ---- the commands' arguments ----

int refused(DataSession& s, const std::string& what) {
    s.err << "KVDATA: league: " << what << "\n";
    return kDataRefused;
}

// The options of a command: each "--name value", the names it may have; what is wrong, said.
struct Options {
    std::map<std::string, std::string> values;
    std::string wrong;
};
Options options_of(Args args, std::initializer_list<const char*> allowed) {
    Options o;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string& name = args[i];
        if (std::none_of(allowed.begin(), allowed.end(),
                         [&](const char* a) { return name == a; })) {
            o.wrong = "unknown option for league: " + name;
            return o;
        }
        if (i + 1 >= args.size()) {
            o.wrong = name + " needs a value";
            return o;
        }
        if (!o.values.emplace(name, args[i + 1]).second) {
            o.wrong = name + " is given twice";
            return o;
        }
    }
    return o;
}

std::optional<int> node_number(const std::string& text) {
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int n = std::stoi(text);
    if (n < 1 || n > kMaxNode) return std::nullopt;
    return n;
}

// The key from --key KEY, --key - (the first line of standard input) or --key-file FILE (its
// first line); what is wrong with it in `wrong`.
std::optional<std::string> key_of(DataSession& s, const Options& o, std::string& wrong) {
    const auto key = o.values.find("--key");
    const auto file = o.values.find("--key-file");
    if ((key == o.values.end()) == (file == o.values.end())) {
        wrong = "give the key by one of --key KEY, --key - or --key-file FILE";
        return std::nullopt;
    }
    std::string text;
    if (file != o.values.end()) {
        std::ifstream in(s.dir.root() / file->second, std::ios::binary);
        if (!in || !std::getline(in, text)) {
            wrong = "cannot read the key from " + file->second;
            return std::nullopt;
        }
    } else if (key->second == "-") {
        std::getline(s.in, text);
    } else {
        text = key->second;
    }
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    const bool printable =
        std::all_of(text.begin(), text.end(), [](char c) { return c > 32 && c < 127; });
    if (text.size() < 16 || text.size() > 256 || !printable) {
        wrong = "a key is 16 to 256 printable ASCII characters without blanks";
        return std::nullopt;
    }
    return text;
}

// A folder setting: it must be a folder (from the game directory where relative).
bool folder_exists(const DataSession& s, const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_directory(s.dir.root() / folder, ec);
}

std::optional<std::string> board_of(const std::string& utf8) {
    char32_t refused_char = 0;
    const std::optional<std::string> cp437 = utf8_to_cp437(utf8, refused_char);
    if (!cp437 || !is_board_name(*cp437)) return std::nullopt;
    return cp437;
}

// The league's folder held by this run alone (two runs at once would give two packets one
// sequence, or lose one's change of the state); nothing, said, while another has it.
std::optional<GameDirLock> lock_league(DataSession& s) {
    make_league_folder(s.dir);
    std::optional<GameDirLock> lock =
        GameDirLock::try_acquire(league_path(s.dir), GameDirLock::Mode::kExclusive);
    if (!lock) {
        s.err << "KVDATA: league: another KVDATA league command is at work on this game; nothing "
                 "was changed.\n";
    }
    return lock;
}

// `host` and `join`: a new league setting for this game.
int start(DataSession& s, bool hub, Args args) {
    const char* what = hub ? "host" : "join";
    if (args.empty() || args[0].starts_with("--"))
        return usage(s, std::string("league ") + what + " needs the league's name");
    const Options o = hub ? options_of(args.subspan(1), {"--node", "--board", "--inbound"})
                          : options_of(args.subspan(1), {"--node", "--board", "--inbound", "--hub",
                                                         "--key", "--key-file", "--outbound"});
    if (!o.wrong.empty()) return usage(s, o.wrong);
    for (const char* needed : {"--node", "--board", "--inbound"}) {
        if (!o.values.count(needed))
            return usage(s, std::string("league ") + what + " needs " + needed);
    }
    if (!hub) {
        for (const char* needed : {"--hub", "--outbound"}) {
            if (!o.values.count(needed))
                return usage(s, std::string("league join needs ") + needed);
        }
    }
    Settings st;
    st.hub = hub;
    st.league = args[0];
    if (!is_league_name(st.league))
        return refused(
            s, "a league's name is 1 to 40 letters, digits, '-', '_' or '.'; nothing was changed.");
    const auto node = node_number(o.values.at("--node"));
    if (!node)
        return refused(s, "--node needs a node number from 1 to 65535; nothing was changed.");
    st.node = *node;
    const auto board = board_of(o.values.at("--board"));
    if (!board) {
        return refused(
            s,
            "--board needs a name of 1 to 40 characters of code page 437, without control "
            "characters; nothing was changed.");
    }
    st.board = *board;
    st.inbound = o.values.at("--inbound");
    if (!folder_exists(s, st.inbound))
        return refused(s, "no folder " + st.inbound + " (--inbound); nothing was changed.");
    if (!hub) {
        const auto hub_node = node_number(o.values.at("--hub"));
        if (!hub_node || *hub_node == st.node)
            return refused(s,
                           "--hub needs the hub's node number, 1 to 65535 and not this board's; "
                           "nothing was changed.");
        st.hub_node = *hub_node;
        st.outbound = o.values.at("--outbound");
        if (!folder_exists(s, st.outbound))
            return refused(s, "no folder " + st.outbound + " (--outbound); nothing was changed.");
        std::string wrong;
        const auto key = key_of(s, o, wrong);
        if (!key) return usage(s, wrong);
        st.key = *key;
    }
    const std::optional<GameDirLock> lock = lock_league(s);
    if (!lock) return kDataInUse;
    if (const auto old = load_settings(s.dir)) {
        return refused(s, "this game is already " + std::string(old->hub ? "the hub" : "a member") +
                              " of the league " + old->league + " (settings in " + kLeagueFolder +
                              "/" + kLeagueSettingsFile + "); nothing was changed.");
    }
    save_settings(s.dir, st);
    s.out << "KVDATA: this game is " << (hub ? "the hub" : "a member") << " of the league "
          << st.league << " as node " << st.node << "; the settings are in " << kLeagueFolder << "/"
          << kLeagueSettingsFile << ".\n";
    return finish_output(s);
}

std::optional<Settings> settings_or_say(DataSession& s) {
    std::optional<Settings> st = load_settings(s.dir);
    if (!st)
        s.err << "KVDATA: league: this game is in no league (KVDATA league host or join makes it "
                 "one).\n";
    return st;
}

// The settings of a game in a league, read with the league's folder locked; nothing (said)
// when the game is in no league or another run has the folder, with the status in `status`.
std::optional<Settings> locked_settings(DataSession& s, std::optional<GameDirLock>& lock,
                                        int& status) {
    status = kDataRefused;
    if (!settings_or_say(s)) return std::nullopt;
    if (std::optional<GameDirLock> held = lock_league(s)) lock.emplace(std::move(*held));
    if (!lock) {
        status = kDataInUse;
        return std::nullopt;
    }
    return load_settings(s.dir);
}

int add_member(DataSession& s, Args args) {
    if (args.empty() || args[0].starts_with("--"))
        return usage(s, "league add needs a node number");
    const Options o = options_of(args.subspan(1), {"--key", "--key-file", "--outbound"});
    if (!o.wrong.empty()) return usage(s, o.wrong);
    if (!o.values.count("--outbound")) return usage(s, "league add needs --outbound");
    std::optional<GameDirLock> lock;
    int status = 0;
    std::optional<Settings> st = locked_settings(s, lock, status);
    if (!st) return status;
    if (!st->hub)
        return refused(s,
                       "only the hub adds members; this game is a member of " + st->league + ".");
    const auto node = node_number(args[0]);
    if (!node || *node == st->node)
        return refused(
            s,
            "a member's node is a number from 1 to 65535, not the hub's own; nothing was changed.");
    if (st->members.size() + 2 > static_cast<std::size_t>(kMaxBoards))  // the hub is one
        return refused(s, "a league has at most " + std::to_string(kMaxBoards) +
                              " boards; nothing was changed.");
    const std::string outbound = o.values.at("--outbound");
    if (!folder_exists(s, outbound))
        return refused(s, "no folder " + outbound + " (--outbound); nothing was changed.");
    std::string wrong;
    const auto key = key_of(s, o, wrong);
    if (!key) return usage(s, wrong);
    auto it = std::find_if(st->members.begin(), st->members.end(),
                           [&](const Member& m) { return m.node == *node; });
    const bool changed = it != st->members.end();
    if (changed) {
        *it = {*node, *key, outbound};
    } else {
        st->members.push_back({*node, *key, outbound});
        std::sort(st->members.begin(), st->members.end(),
                  [](const Member& a, const Member& b) { return a.node < b.node; });
    }
    save_settings(s.dir, *st);
    s.out << "KVDATA: node " << *node
          << (changed ? "'s key and folder are changed" : " is a member") << " of the league "
          << st->league << ".\n";
    return finish_output(s);
}

int remove_member(DataSession& s, Args args) {
    if (args.size() != 1) return usage(s, "league remove needs a node number and nothing else");
    std::optional<GameDirLock> lock;
    int status = 0;
    std::optional<Settings> st = locked_settings(s, lock, status);
    if (!st) return status;
    if (!st->hub) return refused(s, "only the hub removes members.");
    const auto node = node_number(args[0]);
    const auto it = std::find_if(st->members.begin(), st->members.end(),
                                 [&](const Member& m) { return node && m.node == *node; });
    if (it == st->members.end())
        return refused(
            s, "node " + args[0] + " is no member of " + st->league + "; nothing was changed.");
    st->members.erase(it);
    State state = load_state(s.dir);
    state.taken.erase(*node);
    state.sent.erase(*node);
    std::erase_if(state.boards, [&](const BoardScores& b) { return b.board.node == *node; });
    save_settings(s.dir, *st);
    save_state(s.dir, state);
    s.out << "KVDATA: node " << *node << " is no longer a member of the league " << st->league
          << ".\n";
    return finish_output(s);
}

int show(DataSession& s, Args args) {
    const bool json = !args.empty() && args[0] == "--json";
    if (args.size() > (json ? 1u : 0u))
        return usage(s, "unknown option for league show: " + args[json ? 1 : 0]);
    const std::optional<LeagueTable> table = read_league_table(s.dir);
    if (!table)
        return refused(s, "this game is in no league (KVDATA league host or join makes it one).");
    s.out << (json ? league_json(*table) : league_text(*table, s.charset));
    return finish_output(s);
}

// ---- sync ----

// Now, as UTC seconds since 1970, from the session's clock.
std::int64_t utc_now(const Clock& clock) {
    return days_since_epoch(clock.today()) * 86400 + clock.seconds_since_midnight() -
           std::int64_t{clock.utc_offset_minutes()} * 60;
}

// This board's empires after its last night, and that night; nothing when no night has been
// recorded yet.
std::optional<BoardScores> own_scores(DataSession& s, const Settings& st,
                                      const std::string& received) {
    std::ostringstream ignored;  // the history's damaged lines are KVDATA html's and check's to say
    const std::vector<HistoryRow> history = read_history(s.dir, ignored);
    if (history.empty()) return std::nullopt;
    BoardScores own{{st.node, st.board, history.back().night, received}, {}};
    auto clamp = [](i64 v) { return std::clamp<i64>(v, 0, kMaxValue); };
    for (const ShowRow& r : read_show_rows(s.dir, s.err)) {
        own.empires.push_back({st.node, r.slot, r.empire_name, clamp(r.score), clamp(r.planets),
                               clamp(r.population), 0});
    }
    return own;
}

bool same_empires(const std::vector<LeagueEmpire>& a, const std::vector<LeagueEmpire>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const LeagueEmpire& x, const LeagueEmpire& y) {
                          return x.slot == y.slot && x.empire == y.empire && x.score == y.score &&
                                 x.planets == y.planets && x.population == y.population;
                      });
}

// A packet found in the inbound folder.
struct Inbound {
    fs::path path;
    std::string name;
    std::string bytes;
    PacketRead read;
};

struct SyncCounts {
    int taken = 0, refused = 0, written = 0;
};

// Moves a refused packet into KVLEAGUE/REFUSED, under a name of its own there, with a line
// giving why beside it ("NAME.TXT").
void refuse(DataSession& s, const fs::path& path, const std::string& name, const std::string& bytes,
            const std::string& why, const std::string& now, SyncCounts& counts) {
    ++counts.refused;
    const fs::path folder = league_path(s.dir, kLeagueRefusedFolder);
    fs::create_directories(folder);
    std::string kept = name;
    std::error_code ec;
    for (int n = 2; fs::exists(fs::symlink_status(folder / kept, ec)); ++n)
        kept = fs::path(name).stem().string() + "-" + std::to_string(n) +
               fs::path(name).extension().string();
    const fs::path target = folder / kept;
    fs::rename(path, target, ec);
    if (ec) {
        // Another file system: what was read of it is kept, and the packet removed.
        s.dir.replace_exact(
            target, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        fs::remove(path);
    }
    const std::string line = now + " " + name + " refused: " + why + "\n";
    s.dir.replace_exact(folder / (kept + ".TXT"),
                        std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    s.err << "KVDATA: league: " << name << " refused: " << why << "; moved to " << kLeagueFolder
          << "/" << kLeagueRefusedFolder << "/" << kept << ".\n";
}

// The packets of the inbound folder, each read and checked: every regular file named as a
// packet is; another entry so named is said and left alone.
std::vector<Inbound> read_inbound(DataSession& s, const Settings& st, const PacketReader& reader,
                                  SyncCounts& counts) {
    std::vector<Inbound> found;
    const fs::path folder = s.dir.root() / st.inbound;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!is_packet_name(name)) continue;
        Inbound in{entry.path(), name, {}, {}};
        std::string why;
        const std::optional<std::string> bytes = read_regular_file(entry.path(), kPacketLimit, why);
        if (!bytes) {
            ++counts.refused;
            s.err << "KVDATA: league: " << entry.path().string() << " is not taken: " << why
                  << "; it is left where it is.\n";
            continue;
        }
        in.bytes = *bytes;
        in.read = read_packet(in.bytes, reader);
        found.push_back(std::move(in));
    }
    if (ec)
        throw RunError(err::kFileNotFound,
                       "cannot read the folder " + folder.string() + ": " + ec.message());
    // The refused first, then each sender's packets oldest first.
    auto order = [](const Inbound& in) {
        const std::optional<Packet>& p = in.read.packet;
        return std::tuple(p.has_value(), p ? p->sender : 0, p ? p->sequence : 0, in.name);
    };
    std::sort(found.begin(), found.end(),
              [&](const Inbound& a, const Inbound& b) { return order(a) < order(b); });
    return found;
}

// The packets written at once (each open until the batch is flushed).
constexpr std::size_t kWriteBatch = 64;

// A packet to write: for whom, into which folder, and what it says (`empires`: the text of
// its empires, empires_text).
struct Outgoing {
    int receiver = 0;
    std::string key;
    fs::path folder;
    Packet packet;
    std::string empires;
};

// The digest of what a packet says, its header left out, from the digest of the boards its
// table shares with every other of the sync: an unchanged packet is not sent again.
std::string digest_of(const Outgoing& o, const std::string& boards_digest) {
    return mac_text(hmac_sha256("KVLEAGUE", boards_digest + "\n" + o.packet.board + "\n" +
                                                o.packet.night + "\n" + o.empires));
}

// A table's empires as empires_text gives them, from the texts of the ranked empires (each
// made once for all the sync's tables, which share most of them).
std::string table_empires_text(const std::vector<LeagueEmpire>& shown,
                               const std::vector<std::string>& text_by_rank) {
    std::string out = "[";
    for (const LeagueEmpire& e : shown) {
        if (out.size() > 1) out += ',';
        out += text_by_rank[static_cast<std::size_t>(e.rank - 1)];
    }
    return out + "]";
}

int sync(DataSession& s, Args args) {
    if (!args.empty()) return usage(s, "too many arguments for league sync: " + args[0]);
    std::optional<GameDirLock> lock;
    int status = 0;
    std::optional<Settings> st = locked_settings(s, lock, status);
    if (!st) return status;
    State state = load_state(s.dir);
    const SystemClock system;
    const std::int64_t now_seconds = utc_now(s.clock ? *s.clock : system);
    const std::string now = utc_text(now_seconds);

    std::optional<BoardScores> own;
    {
        auto game = lock_game(s, GameDirLock::Mode::kShared);
        if (!game) return kDataInUse;
        own = own_scores(s, *st, now);
    }

    PacketReader reader;
    reader.league = st->league;
    reader.node = st->node;
    reader.accepts = st->hub ? PacketKind::kScores : PacketKind::kTable;
    reader.key_of = [&](int sender) -> std::optional<std::string> {
        if (!st->hub) return sender == st->hub_node ? std::optional(st->key) : std::nullopt;
        for (const Member& m : st->members) {
            if (m.node == sender) return m.key;
        }
        return std::nullopt;
    };
    SyncCounts counts;
    std::vector<fs::path> taken_files;
    for (Inbound& in : read_inbound(s, *st, reader, counts)) {
        if (!in.read.packet) {
            refuse(s, in.path, in.name, in.bytes, in.read.refusal, now, counts);
            continue;
        }
        const Packet& p = *in.read.packet;
        const std::string mac = mac_text(in.read.mac);
        const auto last = state.taken.find(p.sender);
        if (last != state.taken.end() && p.sequence <= last->second.sequence) {
            if (p.sequence == last->second.sequence && mac == last->second.mac) {
                taken_files.push_back(in.path);  // the same packet again: already taken
                continue;
            }
            refuse(s, in.path, in.name, in.bytes,
                   "its sequence " + std::to_string(p.sequence) + " is not newer than " +
                       std::to_string(last->second.sequence) + ", the last taken from node " +
                       std::to_string(p.sender) + " (a replay)",
                   now, counts);
            continue;
        }
        state.taken[p.sender] = {p.sequence, mac};
        taken_files.push_back(in.path);
        ++counts.taken;
        if (st->hub) {
            std::erase_if(state.boards,
                          [&](const BoardScores& b) { return b.board.node == p.sender; });
            state.boards.push_back({{p.sender, p.board, p.night, now}, p.empires});
        } else {
            state.table_boards = p.boards;
            state.table_empires = p.empires;
        }
    }

    // What this board sends; a hub's tables share the text of their boards.
    std::vector<Outgoing> outgoing;
    std::string boards;
    if (st->hub) {
        std::erase_if(state.boards, [&](const BoardScores& b) {
            return b.board.node != st->node &&
                   std::none_of(st->members.begin(), st->members.end(),
                                [&](const Member& m) { return m.node == b.board.node; });
        });
        if (own) {
            const auto old =
                std::find_if(state.boards.begin(), state.boards.end(),
                             [&](const BoardScores& b) { return b.board.node == st->node; });
            if (old == state.boards.end()) {
                state.boards.push_back(*own);
            } else {
                // Received when it last changed: a sync that finds the same night sends nothing
                // new.
                if (old->board.night == own->board.night && old->board.board == own->board.board &&
                    same_empires(old->empires, own->empires))
                    own->board.received = old->board.received;
                *old = *own;
            }
        }
        std::sort(
            state.boards.begin(), state.boards.end(),
            [](const BoardScores& a, const BoardScores& b) { return a.board.node < b.board.node; });
        const LeagueTable table = table_of(*st, state);
        boards = boards_text(table.boards);
        if (!table.boards.empty()) {
            std::string newest;
            for (const LeagueBoard& b : table.boards) newest = std::max(newest, b.night);
            std::vector<std::string> text_by_rank;
            for (const LeagueEmpire& e : table.empires)
                text_by_rank.push_back(empire_text(e, PacketKind::kTable));
            for (const Member& m : st->members) {
                Packet p;
                p.kind = PacketKind::kTable;
                p.receiver = m.node;
                p.night = newest;  // the boards are the sync's shared `boards` text
                p.empires = leading_and_own(table.empires, m.node);
                std::string empires = table_empires_text(p.empires, text_by_rank);
                outgoing.push_back(
                    {m.node, m.key, s.dir.root() / m.outbound, std::move(p), std::move(empires)});
            }
        }
    } else if (own) {
        Packet p;
        p.kind = PacketKind::kScores;
        p.receiver = st->hub_node;
        p.night = own->board.night;
        p.empires = own->empires;
        std::string empires = empires_text(p);
        outgoing.push_back(
            {st->hub_node, st->key, s.dir.root() / st->outbound, std::move(p), std::move(empires)});
    } else {
        s.out << "KVDATA: league: no night has been recorded yet; no scores were sent.\n";
    }

    // Sequences are given and kept in the state before a packet is written, so that none is
    // ever given twice; a packet still waiting unchanged is not written again, and one still
    // waiting that a new one replaces is taken away.
    std::vector<std::pair<Outgoing*, std::string>> to_write;  // and the packet it replaces
    const std::string boards_digest = mac_text(hmac_sha256("KVLEAGUE", boards));
    for (Outgoing& o : outgoing) {
        o.packet.league = st->league;
        o.packet.sender = st->node;
        o.packet.board = st->board;
        o.packet.made = now;
        const std::string digest = digest_of(o, boards_digest);
        std::error_code ec;
        const auto last = state.sent.find(o.receiver);
        // What the receiver was last sent (it has it, or it waits in the folder) is not sent
        // again: a sync run twice sends nothing the second time.
        if (last != state.sent.end() && last->second.digest == digest) continue;
        const bool waiting = last != state.sent.end() &&
                             fs::exists(fs::symlink_status(o.folder / last->second.name, ec));
        i64 sequence = state.sequence + 1;
        while (fs::exists(fs::symlink_status(o.folder / packet_name(st->node, sequence), ec)) &&
               sequence < state.sequence + 65536)
            ++sequence;
        state.sequence = sequence;
        o.packet.sequence = sequence;
        to_write.emplace_back(&o, waiting ? last->second.name : std::string());
        state.sent[o.receiver] = {packet_name(st->node, sequence), digest};
    }
    save_state(s.dir, state);
    for (const fs::path& path : taken_files) {
        std::error_code ec;
        fs::remove(path, ec);
    }
    // Written a batch at a time, each batch's packets taken to the disk together: a packet is
    // whole under its name or not there, as every file replaced. Their folders are not
    // flushed (one for each member, as costly as the packets' own flushes): a packet that a
    // power cut takes back before the system writes its folder is a table the member misses
    // until the next sync's newer one, while the state, flushed before, never gives its
    // sequence again.
    for (std::size_t first = 0; first < to_write.size(); first += kWriteBatch) {
        const std::size_t end = std::min(to_write.size(), first + kWriteBatch);
        std::vector<std::string> texts;
        std::vector<GameDir::Replacement> files;
        for (std::size_t i = first; i < end; ++i) {
            const Outgoing& o = *to_write[i].first;
            texts.push_back(packet_text(o.packet, o.key, boards, o.empires));
        }
        for (std::size_t i = first; i < end; ++i) {
            const Outgoing& o = *to_write[i].first;
            const std::string& text = texts[i - first];
            files.push_back(
                {o.folder / packet_name(st->node, o.packet.sequence),
                 std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())});
        }
        std::size_t placed = 0;
        // A packet put in place takes the place of the one still waiting that it replaces.
        auto take_replaced = [&] {
            for (std::size_t i = first; i < first + placed; ++i) {
                const auto& [o, replaced] = to_write[i];
                if (replaced.empty() || replaced == files[i - first].path.filename()) continue;
                std::error_code ec;
                fs::remove(o->folder / replaced, ec);
            }
            counts.written += static_cast<int>(placed);
        };
        try {
            s.dir.replace_exact_all(files, placed, false);
        } catch (const RunError&) {
            // The packets not put in place were not sent: the next sync sends them.
            take_replaced();
            for (std::size_t left = first + placed; left < to_write.size(); ++left)
                state.sent.erase(to_write[left].first->receiver);
            save_state(s.dir, state);
            throw;
        }
        take_replaced();
    }

    const LeagueTable table = table_of(*st, state);
    for (const bool ansi : {false, true}) {
        const std::string text = league_bulletin(table, ansi);
        const char* name = ansi ? kLeagueBulletinAns : kLeagueBulletinAsc;
        if (s.dir.read_bytes(name) != std::vector<std::uint8_t>(text.begin(), text.end()))
            s.dir.replace(
                name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    s.out << "KVDATA: league " << st->league << ": " << counts.taken << " packet"
          << (counts.taken == 1 ? "" : "s") << " taken, " << counts.refused << " refused, "
          << counts.written << " written.\n";
    if (const int written = finish_output(s); written != kDataDone) return written;
    return counts.refused > 0 ? kDataRefused : kDataDone;
}

}  // namespace

std::optional<LeagueTable> read_league_table(const GameDir& dir) {
    const std::optional<Settings> st = load_settings(dir);
    if (!st) return std::nullopt;
    return table_of(*st, load_state(dir));
}

std::vector<LeagueEmpire> leading_and_own(const std::vector<LeagueEmpire>& ranked_empires,
                                          int node) {
    std::vector<LeagueEmpire> shown;
    for (std::size_t i = 0; i < ranked_empires.size(); ++i) {
        if (i < static_cast<std::size_t>(kTableLeaders) || ranked_empires[i].node == node)
            shown.push_back(ranked_empires[i]);
    }
    return shown;
}

bool is_silent(const LeagueBoard& board, const LeagueTable& table) {
    std::optional<long> newest;
    const std::string* last = nullptr;  // the boards mostly share a night: each read once
    for (const LeagueBoard& b : table.boards) {
        if (last && b.night == *last) continue;
        last = &b.night;
        const auto day = iso_day_number(b.night);
        if (day && (!newest || *day > *newest)) newest = day;
    }
    const auto day = iso_day_number(board.night);
    return newest && day && *newest - *day >= kSilentNights;
}

int run_league(DataSession& s, Args args) {
    if (args.empty()) return usage(s, "league needs host, add, remove, join, sync or show");
    const std::string& command = args[0];
    const Args rest = args.subspan(1);
    if (command == "host" || command == "join") return start(s, command == "host", rest);
    if (command == "add") return add_member(s, rest);
    if (command == "remove") return remove_member(s, rest);
    if (command == "sync") return sync(s, rest);
    if (command == "show") return show(s, rest);
    return usage(s, "unknown league command " + command);
}

}  // namespace kv
