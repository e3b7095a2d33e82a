#include <cstdint>
#include <memory>
#include <memory_resource>
#include <vector>

#include <gtest/gtest.h>

#include "events/model/ProcessInfo.h"
#include "events/parser/ParserBase.h"
#include "support/RecordingReporter.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace parser_base_test
{

using events::ProcessInfo;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSeconds = 1'000 * kMs;

// Records what reaches the two hooks.
class HookedParser : public events::ParserBase
{
public:
    explicit HookedParser(IReporting& reporting) : ParserBase(reporting, 2000, true, *std::pmr::get_default_resource())
    {
    }

    std::vector<std::shared_ptr<ProcessInfo>> ended;
    std::vector<std::shared_ptr<ProcessInfo>> expired;

protected:
    void onProcessEnded(const std::shared_ptr<ProcessInfo>& process) override { ended.push_back(process); }
    void onProcessesExpired(std::vector<std::shared_ptr<ProcessInfo>> processes) override
    {
        expired.insert(expired.end(), processes.begin(), processes.end());
    }
};

std::shared_ptr<ProcessInfo> runningProcess(std::uint32_t pid)
{
    auto process = std::make_shared<ProcessInfo>();
    process->pid = pid;
    return process;
}

class ParserBaseTest : public ::testing::Test
{
protected:
    vqtest::RecordingReporter reporter;
    HookedParser parser{reporter};
};

TEST_F(ParserBaseTest, AnEndedProcessStaysFindableWhileItIsUsedAndAgesOutAfter180Seconds)
{
    const auto process = runningProcess(100);
    parser.addProcess(process);
    parser.retireProcess(process, 1 * kSeconds);
    EXPECT_TRUE(process->ended);
    EXPECT_EQ(parser.ended, (std::vector{process}));

    // Each lookup refreshes its last use, so lookups less than 180 s apart keep it.
    EXPECT_EQ(parser.lookupProcess(100, 100 * kSeconds), process);
    EXPECT_EQ(parser.lookupProcess(100, 279 * kSeconds), process);
    // Unused for 180 s: the first sweep after that forgets it.
    EXPECT_EQ(parser.lookupProcess(7, 459 * kSeconds), nullptr);
    EXPECT_EQ(parser.lookupProcess(100, 459 * kSeconds + kMs), nullptr);
    EXPECT_EQ(parser.expired, (std::vector{process}));
}

TEST_F(ParserBaseTest, SweepsRunAtMostEveryHalfSecond)
{
    const auto process = runningProcess(100);
    parser.addProcess(process);
    parser.retireProcess(process, 0);
    // A sweep at 179.8 s keeps it; none runs 0.4 s later, when it has passed its age.
    EXPECT_EQ(parser.lookupProcess(1, 179'800 * kMs), nullptr);
    EXPECT_EQ(parser.lookupProcess(100, 180'200 * kMs), process);
    // Refreshed by that lookup, it survives the next sweep.
    EXPECT_EQ(parser.lookupProcess(100, 180'700 * kMs), process);
    EXPECT_TRUE(parser.expired.empty());
}

TEST_F(ParserBaseTest, ANewProcessOfAnEndedPidReplacesItAtOnce)
{
    const auto old = runningProcess(100);
    parser.addProcess(old);
    parser.retireProcess(old, 0);
    const auto fresh = runningProcess(100);
    parser.addProcess(fresh);
    EXPECT_EQ(parser.expired, (std::vector{old}));
    EXPECT_EQ(parser.lookupProcess(100, 1 * kSeconds), fresh);
}

TEST_F(ParserBaseTest, ASecondRunningProcessOfAPidReplacesTheFirstWithoutEndingIt)
{
    const auto first = runningProcess(100);
    const auto second = runningProcess(100);
    parser.addProcess(first);
    parser.addProcess(second);
    EXPECT_EQ(parser.lookupProcess(100, 1 * kSeconds), second);
    EXPECT_FALSE(first->ended);
    EXPECT_TRUE(parser.ended.empty());
    EXPECT_TRUE(parser.expired.empty());
}

TEST_F(ParserBaseTest, RetiringAnUnknownPidChangesNothing)
{
    const auto running = runningProcess(100);
    parser.addProcess(running);
    parser.retireProcess(runningProcess(200), 0);
    EXPECT_TRUE(parser.ended.empty());
    EXPECT_EQ(parser.lookupProcess(100, 1 * kSeconds), running);
    EXPECT_FALSE(running->ended);
}

TEST_F(ParserBaseTest, ClearingForgetsRunningAndEndedProcesses)
{
    const auto ended = runningProcess(100);
    parser.addProcess(ended);
    parser.retireProcess(ended, 0);
    parser.addProcess(runningProcess(200));
    EXPECT_EQ(parser.lookupProcess(0xFFFFFFFF, 1 * kSeconds), nullptr);
    parser.clearProcessTables();
    EXPECT_EQ(parser.lookupProcess(100, 2 * kSeconds), nullptr);
    EXPECT_EQ(parser.lookupProcess(200, 3 * kSeconds), nullptr);
}

}  // namespace parser_base_test
