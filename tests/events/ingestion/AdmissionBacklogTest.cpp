#include "events/ingestion/AdmissionBacklog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/FakeTimeSource.h"

using events::AdmissionBacklog;
using Answer = AdmissionBacklog::Answer;

namespace admission_backlog_test
{

std::string answerName(Answer answer)
{
    switch (answer)
    {
    case Answer::Admitted:
        return "Admitted";
    case Answer::Full:
        return "Full";
    case Answer::OverShare:
        return "OverShare";
    }
    return "?";
}

// Nothing is processed and the clock stands still: the bound is the floor, 1,000 bytes, and what waits is
// what was admitted.
struct AdmissionBacklogTest : ::testing::Test
{
    vqtest::FakeTimeSource time;
    std::uint64_t queued = 0;
    AdmissionBacklog backlog{time, [this] { return queued; }, AdmissionBacklog::Options{std::chrono::seconds(5), 1000}};
    std::map<char, std::uint64_t> waitingOf;

    Answer upload(char computer, std::uint64_t bytes, std::size_t computersAtOnce)
    {
        const Answer answer = backlog.tryAdmit(bytes, waitingOf[computer], computersAtOnce);
        if (answer == Answer::Admitted)
            waitingOf[computer] += bytes;
        return answer;
    }
};

TEST_F(AdmissionBacklogTest, PastHalfTheBoundAComputerIsAdmittedOnlyWithinItsShare)
{
    // Four computers processed at once: a share is 250 bytes, half the bound 500.
    struct Step
    {
        char computer;
        std::uint64_t bytes;
        Answer expected;
    };
    const std::vector<Step> steps = {
        // Below half the bound one computer takes what it sends, beyond its share.
        {'a', 100, Answer::Admitted},
        {'a', 100, Answer::Admitted},
        {'a', 100, Answer::Admitted},
        {'a', 100, Answer::Admitted},
        {'a', 100, Answer::Admitted},
        // Past half, it already holds twice its share.
        {'a', 100, Answer::OverShare},
        // A computer with nothing waiting is admitted, and again while it stays within its share.
        {'b', 100, Answer::Admitted},
        {'b', 100, Answer::Admitted},
        {'b', 100, Answer::OverShare},
        {'c', 200, Answer::Admitted},
        {'c', 100, Answer::OverShare},
        {'d', 100, Answer::Admitted},
        // The bound holds for every computer, one with nothing waiting as well.
        {'d', 1, Answer::Full},
        {'e', 1, Answer::Full},
    };
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(answerName(upload(steps[i].computer, steps[i].bytes, 4)), answerName(steps[i].expected))
            << "step " << i << " (" << steps[i].computer << ", " << steps[i].bytes << " bytes)";
    EXPECT_EQ(waitingOf['a'], 500u);
    EXPECT_EQ(waitingOf['b'] + waitingOf['c'] + waitingOf['d'] + waitingOf['e'], 500u);
}

TEST(AdmissionBacklogShares, WithOneComputerProcessedAtOnceOrNoneKnownThereIsNoShare)
{
    for (const std::size_t computersAtOnce : {std::size_t{0}, std::size_t{1}})
    {
        SCOPED_TRACE(computersAtOnce);
        vqtest::FakeTimeSource time;
        AdmissionBacklog backlog{time, [] { return std::uint64_t{0}; },
                                 AdmissionBacklog::Options{std::chrono::seconds(5), 1000}};
        std::uint64_t waiting = 0;
        for (int i = 0; i < 10; ++i, waiting += 100)
            EXPECT_EQ(answerName(backlog.tryAdmit(100, waiting, computersAtOnce)), "Admitted") << i;
        EXPECT_EQ(answerName(backlog.tryAdmit(100, waiting, computersAtOnce)), "Full");
    }
}

TEST_F(AdmissionBacklogTest, AnEmptyBacklogTakesOneUploadOfAnySizeFromAnyComputer)
{
    EXPECT_EQ(answerName(backlog.tryAdmit(5000, 4000, 8)), "Admitted");
    EXPECT_EQ(answerName(backlog.tryAdmit(1, 0, 8)), "Full");
}

}  // namespace admission_backlog_test
