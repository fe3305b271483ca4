// KVMAINT.exe's output where a board's nightly event sends it to a file: byte for byte what the
// Linux program writes, in UTF-8 when the locale variables name it and otherwise in code page
// 437.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

// Sets the locale variables for the programs started while it lives.
class LocaleVariables {
  public:
    LocaleVariables(const wchar_t* lc_all, const wchar_t* lang) {
        for (const wchar_t* name : kNames) {
            wchar_t value[256];
            DWORD n = ::GetEnvironmentVariableW(name, value, 256);
            saved_.push_back(n > 0 && n < 256 ? std::optional<std::wstring>(value) : std::nullopt);
        }
        ::SetEnvironmentVariableW(L"LC_ALL", lc_all);
        ::SetEnvironmentVariableW(L"LC_CTYPE", nullptr);
        ::SetEnvironmentVariableW(L"LANG", lang);
    }
    ~LocaleVariables() {
        for (std::size_t i = 0; i < 3; ++i) {
            ::SetEnvironmentVariableW(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
        }
    }

  private:
    static constexpr const wchar_t* kNames[3] = {L"LC_ALL", L"LC_CTYPE", L"LANG"};
    std::vector<std::optional<std::wstring>> saved_;
};

TEST(KvmaintProgramWindows, OutputSentToAFileIsTheLinuxBytes) {
    test::TempGameDir game;
    test::TempGameDir logs;
    game.put("GAME.CFG", test::crlf({"SCFILE", "DORINFO1.DEF"}));
    game.put("TNEWS.ASC", "today\r\n");

    test::Outcome version =
        test::run_program(KV_KVMAINT_PATH, game.path(), logs.path(), "", {"--version"});
    EXPECT_EQ(version.out, "Korvane v0.095 Maintenance (KVMAINT)\n");

    struct Case {
        const wchar_t* lc_all;
        const wchar_t* lang;
        std::string frame;  // the frame's double line, as it must come out
    } cases[] = {
        {L"en_US.UTF-8", nullptr, "\xE2\x95\x90"},
        {nullptr, L"de_DE.utf8", "\xE2\x95\x90"},
        {L"C", L"en_US.UTF-8", "\xCD"},  // LC_ALL decides: not UTF-8
        {nullptr, nullptr, "\xCD"},      // code page 437, the console's default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.size());
        LocaleVariables locale(c.lc_all, c.lang);
        // This game lacks its record files: the night stops at the first of them.
        test::Outcome night = test::run_program(KV_KVMAINT_PATH, game.path(), logs.path());
        EXPECT_EQ(night.status, 53);
        EXPECT_NE(night.out.find(c.frame + c.frame + c.frame), std::string::npos);
        EXPECT_EQ(night.out.find('\r'), std::string::npos);
        EXPECT_EQ(night.out.find('\x1b'), std::string::npos);
        // The screen's 25 lines and the night's summary line, each ended by a line feed alone.
        EXPECT_EQ(std::count(night.out.begin(), night.out.end(), '\n'), 26);
        const std::size_t summary = night.out.rfind('\n', night.out.size() - 2) + 1;
        EXPECT_EQ(night.out.compare(summary, 14, "Korvane night "), 0) << night.out;
        EXPECT_NE(night.out.find(": stopped, exit status 53: ", summary), std::string::npos);
        // The warning on standard error, each of its lines begun by the program's name and
        // ended by a line feed alone.
        ASSERT_FALSE(night.err.empty());
        EXPECT_EQ(night.err.back(), '\n');
        EXPECT_EQ(night.err.find('\r'), std::string::npos);
        for (std::size_t at = 0; at < night.err.size(); at = night.err.find('\n', at) + 1) {
            EXPECT_EQ(night.err.compare(at, 9, "KVMAINT: "), 0) << night.err;
        }
    }
}

}  // namespace
}  // namespace kv
