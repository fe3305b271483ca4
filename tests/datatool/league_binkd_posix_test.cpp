// The league carried by a real FidoNet mailer: Debian's binkd, three of them on the loopback
// address (a hub, 2:5000/1, and two members, 2:5000/2 and /3), each with a port chosen free at
// run time, a session password per link and a file box per link on each side. Each board is a
// saved game that runs a real night (KVMAINT); then `KVDATA league sync`, a poll of the hub by
// each member, the hub's sync, a poll of the members by the hub, and the members' sync. Every
// board then holds the whole table, each board's empires with the scores its night gave them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "bench/stress_game.h"
#include "gamedata/player_record.h"
#include "support/program.h"
#include "support/temp_dir.h"

extern char** environ;

namespace kv {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Generous: a loaded machine may be slow, but a mailer that has not delivered in this long
// never will.
constexpr auto kPatience = std::chrono::seconds(60);

std::string binkd_program() {
    const std::string found = test::on_path("binkd");
    if (!found.empty()) return found;
    return ::access("/usr/sbin/binkd", X_OK) == 0 ? "/usr/sbin/binkd" : "";
}

// A loopback port that nothing listens on now.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

bool accepts_connections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// A binkd server, stopped (SIGTERM, then SIGKILL) when the test ends however it ends.
class Server {
  public:
    Server(const std::string& binkd, const fs::path& config, const fs::path& log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> args = {binkd, "-s", config.string()};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, binkd.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Server() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        const auto until = Clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > until) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

  private:
    pid_t pid_ = -1;
};

// Whether `ready` holds before the patience runs out, asked again every 20 ms.
bool eventually(const std::function<bool()>& ready) {
    for (const auto until = Clock::now() + kPatience; Clock::now() < until;) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ready();
}

std::size_t packets_in(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.path().extension() == ".KVL";
    return n;
}

struct Board {
    int number = 0;  // the FidoNet node and the league's node
    int port = 0;
    fs::path root;  // the board's tree: game/, binkd's folders, the league's folders
    fs::path game() const { return root / "game"; }
    fs::path config() const { return root / "binkd.cfg"; }
    std::string address() const { return "2:5000/" + std::to_string(number) + "@fidonet"; }
};

// binkd's configuration of one board: its address and port on the loopback, and a node line
// for each link with its password, the file box the board's packets for that node go into
// and the one that node's files arrive in.
void write_config(const Board& b, const std::vector<std::pair<const Board*, std::string>>& links,
                  const std::function<std::pair<fs::path, fs::path>(const Board&)>& boxes) {
    for (const char* folder : {"bso", "inbound", "insecure", "partial", "logs"})
        fs::create_directories(b.root / folder);
    std::string text = "domain fidonet " + (b.root / "bso").string() + " 2\naddress " +
                       b.address() + "\nsysname \"Board " + std::to_string(b.number) +
                       "\"\nsysop \"Sysop\"\nlocation \"Loopback\"\nnodeinfo 115200,TCP,BINKP\n"
                       "log " +
                       (b.root / "binkd.log").string() +
                       "\nloglevel 4\nconlog 0\n"
                       "iport " +
                       std::to_string(b.port) +
                       "\nbindaddr 127.0.0.1\n"
                       "inbound " +
                       (b.root / "inbound").string() + "\ninbound-nonsecure " +
                       (b.root / "insecure").string() + "\ntemp-inbound " +
                       (b.root / "partial").string() + "\npid-file " +
                       (b.root / "binkd.pid").string() + "\n";
    for (const auto& [peer, password] : links) {
        const auto [out, in] = boxes(*peer);
        fs::create_directories(out);
        fs::create_directories(in);
        text += "node " + peer->address() + " 127.0.0.1:" + std::to_string(peer->port) + " " +
                password + " - " + out.string() + " " + in.string() + "\n";
    }
    test::write_file(b.config(), text);
}

TEST(LeagueBinkd, ThreeBoardsExchangeTheirScoresThroughRealMailers) {
    const std::string binkd = binkd_program();
    if (binkd.empty()) GTEST_SKIP() << "binkd is not installed (tools/setup.sh test installs it)";
    test::TempGameDir tree;
    Board hub{1, free_port(), tree.path() / "hub"};
    Board two{2, free_port(), tree.path() / "two"};
    Board three{3, free_port(), tree.path() / "three"};
    ASSERT_GT(hub.port, 0);
    ASSERT_GT(two.port, 0);
    ASSERT_GT(three.port, 0);
    const std::string pass2 = "sessionpw2", pass3 = "sessionpw3";

    // A saved game on each board, with an empire of its own in slot 2, and a real night.
    const fs::path logs = tree.path() / "logs";
    fs::create_directories(logs);
    for (const Board* b : {&hub, &two, &three}) {
        fs::create_directories(b->game());
        GameDir dir(b->game());
        ASSERT_TRUE(bench::save_new_game(dir, {2027, 1, 3}, 9 * 3600).saved);
        PlayerTable players = PlayerTable::decode(*dir.read_bytes(kPlayerFile));
        PlayerRecord& p = players[2];
        p.name = "Sysop " + std::to_string(b->number);
        p.empire_name = "Realm of board " + std::to_string(b->number);
        p.ore_planets = static_cast<i16>(10 * b->number);
        p.population = 1000 * b->number;
        players.store(dir);
        const test::Outcome night = test::run_program(KV_KVMAINT_PATH, b->game(), logs);
        ASSERT_EQ(night.status, 0) << night.err;
    }

    // binkd on each board: the hub's file boxes are to2, to3 (out) and league-in (in); a
    // member's are league-out and league-in.
    auto hub_boxes = [&](const Board& peer) {
        return std::pair{hub.root / ("to" + std::to_string(peer.number)), hub.root / "league-in"};
    };
    auto member_boxes = [](const Board& member) {
        return [&member](const Board&) {
            return std::pair{member.root / "league-out", member.root / "league-in"};
        };
    };
    write_config(hub, {{&two, pass2}, {&three, pass3}}, hub_boxes);
    write_config(two, {{&hub, pass2}}, member_boxes(two));
    write_config(three, {{&hub, pass3}}, member_boxes(three));

    auto kvdata = [&](const Board& b, const std::vector<std::string>& args,
                      const std::string& input = "") {
        return test::run_program(KV_KVDATA_PATH, b.game(), logs, input, args);
    };
    ASSERT_EQ(kvdata(hub, {"league", "host", "LOOP", "--node", "1", "--board", "Hub Board",
                           "--inbound", "../league-in"})
                  .status,
              0);
    ASSERT_EQ(kvdata(hub, {"league", "add", "2", "--key", "-", "--outbound", "../to2"},
                     "league-key-of-board-2\n")
                  .status,
              0);
    ASSERT_EQ(kvdata(hub, {"league", "add", "3", "--key", "-", "--outbound", "../to3"},
                     "league-key-of-board-3\n")
                  .status,
              0);
    for (const Board* m : {&two, &three}) {
        const std::string n = std::to_string(m->number);
        ASSERT_EQ(
            kvdata(*m,
                   {"league", "join", "LOOP", "--node", n, "--board", "Member " + n, "--hub", "1",
                    "--key", "-", "--inbound", "../league-in", "--outbound", "../league-out"},
                   "league-key-of-board-" + n + "\n")
                .status,
            0);
    }

    Server hub_server(binkd, hub.config(), hub.root / "server.log");
    Server two_server(binkd, two.config(), two.root / "server.log");
    Server three_server(binkd, three.config(), three.root / "server.log");
    for (const Board* b : {&hub, &two, &three}) {
        ASSERT_TRUE(eventually([&] { return accepts_connections(b->port); }))
            << "binkd of board " << b->number << " does not listen:\n"
            << test::file_text(b->root / "server.log");
    }

    for (const Board* b : {&hub, &two, &three}) {
        const test::Outcome sync = kvdata(*b, {"league", "sync"});
        ASSERT_EQ(sync.status, 0) << sync.err;
    }
    // Each member calls the hub: its scores go, the hub's first table (its own board) comes.
    for (const Board* m : {&two, &three}) {
        const test::Outcome poll = test::run_program(
            binkd, m->root, logs, "", {"-p", "-P", "2:5000/1@fidonet", m->config().string()});
        EXPECT_EQ(poll.status, 0) << poll.err << test::file_text(m->root / "binkd.log");
    }
    ASSERT_TRUE(eventually([&] { return packets_in(hub.root / "league-in") == 2; }))
        << test::file_text(hub.root / "binkd.log");
    const test::Outcome hub_sync = kvdata(hub, {"league", "sync"});
    ASSERT_EQ(hub_sync.status, 0) << hub_sync.err;
    EXPECT_NE(hub_sync.out.find("2 packets taken, 0 refused, 2 written"), std::string::npos)
        << hub_sync.out;
    // The hub calls both members: the whole table goes to each.
    const test::Outcome poll = test::run_program(
        binkd, hub.root, logs, "",
        {"-p", "-P", "2:5000/2@fidonet", "-P", "2:5000/3@fidonet", hub.config().string()});
    EXPECT_EQ(poll.status, 0) << poll.err << test::file_text(hub.root / "binkd.log");
    for (const Board* m : {&two, &three}) {
        ASSERT_TRUE(eventually([&] { return packets_in(m->root / "league-in") == 2; }))
            << test::file_text(m->root / "binkd.log");
        const test::Outcome sync = kvdata(*m, {"league", "sync"});
        EXPECT_EQ(sync.status, 0) << sync.err;
    }
    EXPECT_TRUE(hub_server.running() && two_server.running() && three_server.running());

    // Each board's empires with the scores of its night, as its own KVDATA show gives them.
    Json expected = Json::array();
    for (const Board* b : {&hub, &two, &three}) {
        const Json rows = Json::parse(kvdata(*b, {"show", "--json"}).out);
        ASSERT_EQ(rows.size(), 2u);
        for (const Json& row : rows) {
            expected.push_back({{"node", b->number},
                                {"slot", row["slot"]},
                                {"empire", row["empire_name"]},
                                {"score", row["score"]}});
        }
    }
    for (const Board* b : {&hub, &two, &three}) {
        const Json table = Json::parse(kvdata(*b, {"league", "show", "--json"}).out);
        EXPECT_EQ(table["boards"].size(), 3u) << b->number;
        Json got = Json::array();
        for (const Json& e : table["empires"]) {
            got.push_back({{"node", e["node"]},
                           {"slot", e["slot"]},
                           {"empire", e["empire"]},
                           {"score", e["score"]}});
        }
        auto order = [](const Json& a, const Json& c) {
            return std::pair{a["node"].get<int>(), a["slot"].get<int>()} <
                   std::pair{c["node"].get<int>(), c["slot"].get<int>()};
        };
        std::sort(got.begin(), got.end(), order);
        EXPECT_EQ(got, expected) << "board " << b->number;
    }
}

}  // namespace
}  // namespace kv
