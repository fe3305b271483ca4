// The league's keys on Windows: the folder KVLEAGUE and its settings are the user's alone, by an
// access list that keeps nothing of the game folder's.
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "data_fixture.h"
#include "html_fixture.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The access list's entries, or -1 when it cannot be read; whether it is protected.
int entries_of(const fs::path& path, bool& is_protected) {
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS)
        return -1;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    is_protected = (control & SE_DACL_PROTECTED) != 0;
    const int n = list == nullptr ? -1 : static_cast<int>(list->AceCount);
    LocalFree(descriptor);
    return n;
}

TEST(LeagueWindows, TheSettingsAreTheUsersAlone) {
    test::TempGameDir t;
    test::put_page_game(t, {{1, "Orin", 5, 1, 1}});
    fs::create_directories(t.path() / "in");
    ASSERT_EQ(test::run_tool(
                  t, {"league", "join", "ORION", "--node", "2", "--board", "B", "--hub", "1",
                      "--key", "member-two-key-00000002", "--inbound", "in", "--outbound", "in"})
                  .status,
              0);
    for (const fs::path& path : {t.path() / "KVLEAGUE", t.path() / "KVLEAGUE" / "LEAGUE.CFG"}) {
        bool is_protected = false;
        EXPECT_EQ(entries_of(path, is_protected), 1) << path;
        EXPECT_TRUE(is_protected) << path;
    }
}

}  // namespace
}  // namespace kv
