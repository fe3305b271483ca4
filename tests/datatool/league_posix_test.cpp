// The league's files as POSIX sees them: the keys closed to every other user, and an inbound
// folder whose entries are links or FIFOs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "data_fixture.h"
#include "html_fixture.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::run_tool;

unsigned mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

TEST(LeaguePosix, TheSettingsAreTheOwnersAloneAndLinksInTheInboundAreNotFollowed) {
    test::TempGameDir t;
    test::put_page_game(t, {{1, "Orin", 5, 1, 1}});
    t.put("KVHIST.CSV", test::history_file({"2027-01-04,1,Orin,5,1,1,0"}));
    fs::create_directories(t.path() / "in");
    fs::create_directories(t.path() / "to2");
    ::umask(022);
    ASSERT_EQ(
        run_tool(t, {"league", "host", "ORION", "--node", "1", "--board", "Hub", "--inbound", "in"})
            .status,
        0);
    ASSERT_EQ(
        run_tool(t, {"league", "add", "2", "--key", "member-two-key-00000002", "--outbound", "to2"})
            .status,
        0);
    EXPECT_EQ(mode_of(t.path() / "KVLEAGUE"), 0700u);
    EXPECT_EQ(mode_of(t.path() / "KVLEAGUE/LEAGUE.CFG"), 0600u);

    // A link named as a packet (to a file that would be refused and moved), and a FIFO that
    // would hang a reader: neither is read nor moved.
    t.put("secret", "the sysop's own file");
    fs::create_symlink(t.path() / "secret", t.path() / "in/00020001.KVL");
    ASSERT_EQ(::mkfifo((t.path() / "in/00020002.KVL").c_str(), 0600), 0);
    const test::ToolRun r = run_tool(t, {"league", "sync"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("00020001.KVL is not taken: it is a symbolic link"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("00020002.KVL is not taken: it is not a regular file"), std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_symlink(t.path() / "in/00020001.KVL"));
    EXPECT_EQ(t.get("secret"), "the sysop's own file");
    EXPECT_FALSE(fs::exists(t.path() / "KVLEAGUE/REFUSED"));
    EXPECT_EQ(mode_of(t.path() / "KVLEAGUE/LEAGUE.CFG"), 0600u);
}

}  // namespace
}  // namespace kv
