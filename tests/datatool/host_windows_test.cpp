// KVDATA's facts of a Windows host: the running program by GetModuleFileName.
#include <gtest/gtest.h>

#include "datatool/host.h"

namespace kv {
namespace {

TEST(IntegrateHost, TheRunningProgramIsThisTestsOwnFile) {
    const std::optional<std::filesystem::path> self = running_program(nullptr);
    ASSERT_TRUE(self);
    EXPECT_EQ(self->filename(), "test_datatool.exe");
    EXPECT_TRUE(self->is_absolute());
    EXPECT_TRUE(host_is_windows());
}

}  // namespace
}  // namespace kv
