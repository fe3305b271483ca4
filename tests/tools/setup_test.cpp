// The set-up step: tools/setup.sh installs exactly the packages that are missing, and only as
// root; a configure that still lacks a library names the package to install.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = KV_SOURCE_DIR;

// tools/setup.sh run with stand-ins for dpkg-query (every package installed but those named in
// the file `missing`), apt-get (which logs its arguments) and id (the user id in `uid`) first on
// PATH.
class SetupScript : public ::testing::Test {
  protected:
    SetupScript() {
        fs::create_directory(tmp_.path() / "bin");
        stand_in("dpkg-query",
                 "status=0\n"
                 "for p in \"$@\"; do\n"
                 "  case $p in -*) continue ;; esac\n"
                 "  if grep -qx -- \"$p\" \"$STATE/missing\"; then\n"
                 "    echo \"dpkg-query: no packages found matching $p\" >&2; status=1\n"
                 "  else echo \"$p ii \"; fi\n"
                 "done\n"
                 "exit $status\n");
        stand_in("apt-get", "echo \"apt-get $*\" >> \"$STATE/apt.log\"\n");
        stand_in("id", "cat \"$STATE/uid\"\n");
        test::write_file(tmp_.path() / "uid", "0\n");
    }

    void stand_in(const std::string& name, const std::string& body) {
        const fs::path path = tmp_.path() / "bin" / name;
        test::write_file(path, "#!/bin/sh\n" + body);
        fs::permissions(path, fs::perms::owner_all);
    }

    test::Outcome run(const std::string& missing, const std::vector<std::string>& words = {}) {
        test::write_file(tmp_.path() / "missing", missing);
        std::vector<std::string> args = {
            "PATH=" + (tmp_.path() / "bin").string() + ":/usr/bin:/bin",
            "STATE=" + tmp_.path().string(), (kSource / "tools" / "setup.sh").string()};
        args.insert(args.end(), words.begin(), words.end());
        fs::create_directory(tmp_.path() / "logs");
        return test::run_program("/usr/bin/env", tmp_.path(), tmp_.path() / "logs", "", args);
    }

    std::string apt_log() const { return test::file_text(tmp_.path() / "apt.log"); }

    test::TempGameDir tmp_;
};

TEST_F(SetupScript, NothingMissingRunsNothingAndSaysNothing) {
    const test::Outcome outcome = run("", {"test", "windows", "deb", "fuzz", "bench"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(apt_log(), "");
}

// Each job's packages are wanted by that job alone; a package missing is installed with one
// update before it, and nothing else is installed.
TEST_F(SetupScript, InstallsExactlyTheMissingPackagesOfTheJobsAsked) {
    struct Case {
        std::string missing;
        std::vector<std::string> words;
        std::string installed;  // empty: nothing is run
    };
    const std::vector<Case> cases = {
        {"nlohmann-json3-dev\n", {}, "nlohmann-json3-dev"},
        {"libgtest-dev\n", {}, ""},
        {"libgtest-dev\n", {"test"}, "libgtest-dev"},
        {"chromium\ntidy\n", {"test"}, "chromium tidy"},
        {"wine\n", {"deb"}, ""},
        {"wine\nlintian\n", {"windows", "deb"}, "lintian wine"},
        {"clang\ng++\n", {"fuzz"}, "clang g++"},
    };
    for (const Case& c : cases) {
        fs::remove(tmp_.path() / "apt.log");
        const test::Outcome outcome = run(c.missing, c.words);
        SCOPED_TRACE(c.missing);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        if (c.installed.empty()) {
            EXPECT_EQ(apt_log(), "");
        } else {
            EXPECT_EQ(apt_log(),
                      "apt-get update -q\n"
                      "apt-get install -y -q --no-install-recommends " +
                          c.installed + "\n");
        }
    }
}

TEST_F(SetupScript, NotRootNamesTheLineToRunAndInstallsNothing) {
    test::write_file(tmp_.path() / "uid", "1000\n");
    const test::Outcome outcome = run("jq\nlibgtest-dev\n", {"test"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              "tools/setup.sh: missing Debian packages; as root, run: apt-get install "
              "--no-install-recommends jq libgtest-dev\n");
    EXPECT_EQ(apt_log(), "");
}

TEST_F(SetupScript, AnUnknownJobIsAUsageError) {
    const test::Outcome outcome = run("", {"everything"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("usage: tools/setup.sh"), std::string::npos) << outcome.err;
    EXPECT_EQ(apt_log(), "");
}

// A configure with a library hidden ends with the one line that names its package, not CMake's
// page about package configuration files.
TEST(ConfigureMessage, NamesTheDebianPackageOfAMissingLibrary) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"nlohmann_json", "Missing Debian package nlohmann-json3-dev: tools/setup.sh installs it"},
        {"GTest", "Missing Debian package libgtest-dev: tools/setup.sh test installs it"},
    };
    for (const auto& [package, line] : cases) {
        test::TempGameDir tmp;
        const test::Outcome outcome =
            test::run_program(KV_CMAKE_COMMAND, tmp.path(), tmp.path(), "",
                              {"-S", kSource.string(), "-B", (tmp.path() / "build").string(), "-G",
                               "Ninja", "-DCMAKE_DISABLE_FIND_PACKAGE_" + package + "=ON"});
        SCOPED_TRACE(package);
        EXPECT_NE(outcome.status, 0);
        EXPECT_NE(outcome.err.find("\n  " + line + "\n"), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("package configuration file"), std::string::npos) << outcome.err;
    }
}

}  // namespace
}  // namespace kv
