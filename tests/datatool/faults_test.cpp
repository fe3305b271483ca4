// An import or a removal on a failing disk: whichever file operation fails, the game's files
// are left as they were and the failure is reported with status 3.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data_fixture.h"

namespace kv {
namespace {

using test::snapshot;
using test::TempGameDir;

test::ToolRun run_failing(const TempGameDir& t, FaultPlan& plan, std::vector<std::string> args,
                          const std::string& input = "") {
    GameDir dir(t.path(), &plan);
    std::istringstream in(input);
    std::ostringstream out, err;
    DataSession session{dir, in, out, err, Charset::kUtf8};
    test::ToolRun run;
    run.status = run_data_tool(session, args);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// The files' bytes, without their times: a file put back has its old bytes, not its old time.
std::map<std::string, std::string> contents(const TempGameDir& t) {
    std::map<std::string, std::string> all;
    for (const auto& [name, state] : snapshot(t)) all[name] = state.bytes;
    return all;
}

TEST(DataFaults, EveryFailingOperationLeavesTheOldFiles) {
    TempGameDir t;
    test::fill_every_kind(t);
    t.put("4.ASC", "\r\nmessage\r\n");
    // Queues with entries of slot 4 and of others, which the removal rewrites.
    t.put("SAB.DAT", " 4 \r\n 2 \r\n 5 \r\n 0 \r\n2,3,4,0\r\n");
    t.put("PICK8.DAT", "4,1,2,3,4,5,6,7,8\r\n");
    t.put("JACK.DAT", "2,2222\r\n4,1111\r\n");
    nlohmann::json doc = nlohmann::json::parse(test::run_tool(t, {"export"}).out);
    doc["players"][0]["credits"] = 1;
    doc["game"]["daily_turns"] = 9;
    doc["config"]["score_path"] = "SCORES";
    // Shares that the bank can take back when slot 4 is removed after the import.
    doc["players"][3]["bank_shares"] = 3;
    doc["game"]["bank_shares_unsold"] = 40;
    const std::string edited = doc.dump();
    struct Command {
        std::vector<std::string> args;
        std::string input;
    };
    for (const Command& command :
         {Command{{"import", "-"}, edited}, Command{{"remove", "4"}, ""}}) {
        const auto before = contents(t);
        long fail_at = 1;
        for (;; ++fail_at) {
            FaultPlan plan;
            plan.fail_at = fail_at;
            const test::ToolRun run = run_failing(t, plan, command.args, command.input);
            if (run.status == 0) break;
            ASSERT_EQ(run.status, 3) << fail_at << run.err;
            EXPECT_NE(run.err.find("KVDATA: "), std::string::npos);
            ASSERT_EQ(contents(t), before) << command.args[0] << " failing at " << fail_at;
        }
        EXPECT_GT(fail_at, 10) << command.args[0];
        EXPECT_NE(contents(t), before) << command.args[0];
    }
}

}  // namespace
}  // namespace kv
