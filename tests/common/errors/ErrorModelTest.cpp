/*
 * Exercises the error model from the throw to the log line. An error carries a kind, a message and
 * a separate detail; logCaughtException turns whatever is being handled into one escaped line at
 * the level the kind asks for; a broken invariant either ends the process or is logged, depending
 * on how the build handles it. Recording sinks keep the lines for comparison, passed in directly
 * or installed as the process's sink. That installed sink is shared process state, so a scoped
 * object puts it back after the test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "common/errors/Bug.h"
#include "common/errors/DomainError.h"
#include "common/errors/LogCaught.h"
#include "support/RecordingReporter.h"

namespace
{

using utils::ErrorCode;

// A sink whose every write fails, as a full disk or a broken pipe would make it.
class ThrowingReporter : public IReporting
{
public:
    void report(int, const std::string&) override { throw std::runtime_error("sink broken"); }
};

// Logs from inside the catch-all handler, because the exception is current just there and the
// logger is not handed it as an argument. A callable that throws nothing yields an empty list, so
// the caller checks the size before reading a line.
template <typename Thrower>
std::vector<std::pair<int, std::string>> logOf(Thrower&& thrower)
{
    vqtest::RecordingReporter sink;
    try
    {
        thrower();
    }
    catch (...)
    {
        utils::logCaughtException(sink, "Saving the rule");
    }
    return sink.lines();
}

// Installs a sink as the process's one for one test, and puts standard error back after it.
class ProcessSink
{
public:
    ProcessSink() : m_sink(std::make_shared<vqtest::RecordingReporter>()) { utils::setProcessReporting(m_sink); }
    // Names its own sink in the reset, since a reset with another sink's address leaves the
    // installed one in place.
    ~ProcessSink() { utils::resetProcessReporting(m_sink.get()); }
    vqtest::RecordingReporter& operator*() const { return *m_sink; }
    vqtest::RecordingReporter* operator->() const { return m_sink.get(); }

private:
    std::shared_ptr<vqtest::RecordingReporter> m_sink;
};

}  // namespace

TEST(ErrorCode, EveryKindHasItsNameAndLevel)
{
    struct Case
    {
        ErrorCode code;
        std::string_view name;
        int level;
    };
    // Error only where an operator must act: the server's own faults and what it depends on being down.
    const Case cases[] = {
        {ErrorCode::InvalidInput, "InvalidInput", Info},
        {ErrorCode::NotFound, "NotFound", Info},
        {ErrorCode::Forbidden, "Forbidden", Info},
        {ErrorCode::Unauthenticated, "Unauthenticated", Info},
        {ErrorCode::Conflict, "Conflict", Info},
        {ErrorCode::TooLarge, "TooLarge", Info},
        {ErrorCode::Busy, "Busy", Info},
        {ErrorCode::Unavailable, "Unavailable", Error},
        {ErrorCode::Unsupported, "Unsupported", Info},
        {ErrorCode::Internal, "Internal", Error},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(utils::errorCodeName(c.code), c.name);
        EXPECT_EQ(utils::logLevelFor(c.code), c.level) << c.name;
    }
    // 99 matches no enumerator, so the lookup has to fall back to a fixed text.
    EXPECT_EQ(utils::errorCodeName(static_cast<ErrorCode>(99)), "Unknown");
}

TEST(DomainError, KeepsTheDetailApartFromTheMessage)
{
    const utils::DomainError error(ErrorCode::NotFound, "No such rule", "rule 42 in tenant 7");
    EXPECT_EQ(error.code(), ErrorCode::NotFound);
    EXPECT_STREQ(error.what(), "No such rule");
    EXPECT_EQ(error.detail(), "rule 42 in tenant 7");
    // Code that catches std::runtime_error still sees it.
    const std::runtime_error& base = error;
    EXPECT_STREQ(base.what(), "No such rule");
}

TEST(LogCaughtException, WritesOneLineAtTheLevelTheErrorDeserves)
{
    struct Case
    {
        std::function<void()> thrower;
        int level;
        std::string line;
    };
    // A detail follows the message in parentheses: "Name taken" with "id 5" ends as "Name taken
    // (id 5)". Exceptions other than DomainError carry no kind and are logged as Error, and a
    // thrown int has no text to quote, so it becomes "unknown error".
    const Case cases[] = {
        {[] { throw utils::DomainError(ErrorCode::InvalidInput, "Bad name"); }, Info, "Saving the rule: Bad name"},
        {[] { throw utils::DomainError(ErrorCode::Conflict, "Name taken", "id 5"); }, Info,
         "Saving the rule: Name taken (id 5)"},
        {[] { throw utils::DomainError(ErrorCode::Unavailable, "Database away"); }, Error,
         "Saving the rule: Database away"},
        {[] { throw utils::DomainError(ErrorCode::Internal, "Broken"); }, Error, "Saving the rule: Broken"},
        {[] { throw std::out_of_range("index 9"); }, Error, "Saving the rule: index 9"},
        {[] { throw 17; }, Error, "Saving the rule: unknown error"},
        // A text that quotes a peer's input cannot forge a second line.
        {[] { throw std::runtime_error("bad name\r\n2026-01-01 Error forged"); }, Error,
         "Saving the rule: bad name\\r\\n2026-01-01 Error forged"},
        {[] { throw utils::DomainError(ErrorCode::InvalidInput, "bad\nname", "from\t'peer'"); }, Info,
         "Saving the rule: bad\\nname (from\\t'peer')"},
    };
    for (const Case& c : cases)
    {
        const auto lines = logOf(c.thrower);
        // Must stop the test on a wrong count, since the next checks index the first line.
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0].first, c.level) << c.line;
        EXPECT_EQ(lines[0].second, c.line);
    }
}

TEST(LogCaughtException, NeverThrowsAndNeedsNoException)
{
    vqtest::RecordingReporter sink;
    // Nothing is being handled at this point. A bare rethrow would terminate the process here, so
    // the logger has to notice the missing exception and still write its line.
    utils::logCaughtException(sink, "Outside a handler");
    ASSERT_EQ(sink.lines().size(), 1u);
    EXPECT_EQ(sink.lines()[0].second, "Outside a handler: unknown error");

    ThrowingReporter broken;
    try
    {
        throw std::runtime_error("first failure");
    }
    catch (...)
    {
        utils::logCaughtException(broken, "Writing");  // noexcept: a throwing sink would terminate here
    }
    SUCCEED();
}

TEST(LogCaughtException, WithoutASinkWritesToTheProcessSink)
{
    ProcessSink sink;
    try
    {
        throw utils::DomainError(ErrorCode::Busy, "Too many uploads");
    }
    catch (...)
    {
        utils::logCaughtException("Admitting");
    }
    ASSERT_EQ(sink->lines().size(), 1u);
    // The cast makes the pair's first member an int, the type the recorded lines use.
    EXPECT_EQ(sink->lines()[0], std::make_pair(int(Info), std::string("Admitting: Too many uploads")));

    // Only the owner of the installed sink takes it away.
    vqtest::RecordingReporter other;
    utils::resetProcessReporting(&other);
    EXPECT_EQ(utils::processReporting().get(), &*sink);
}

TEST(BrokenInvariant, HoldsQuietlyWhileTheConditionIsFalse)
{
    ProcessSink sink;
    int calls = 0;
    // The first evaluation compares 1 > 1, which is false. A macro that evaluated its condition
    // again would compare 2 > 1 and report a break that is not there.
    const bool broken = VQ_BUG_IF(++calls > 1, "counted twice");
    VQ_ASSERT(calls == 1);
    EXPECT_FALSE(broken);
    EXPECT_EQ(calls, 1);  // the condition is evaluated once
    EXPECT_TRUE(sink->lines().empty());
}

TEST(BrokenInvariantDeathTest, FailsTheTestBuildWithItsPlace)
{
    // The threadsafe style starts the test program afresh for the dying statement instead of going
    // on from a plain fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!utils::brokenInvariantsAbort())
        GTEST_SKIP() << "a release build logs broken invariants and goes on";
    const int count = -1;
    EXPECT_DEATH(VQ_BUG_IF(count < 0, "negative count"),
                 "Broken invariant at .*ErrorModelTest\\.cpp:[0-9]+: negative count \\(count < 0\\)");
    EXPECT_DEATH(VQ_ASSERT(count >= 0), "Broken invariant at .*ErrorModelTest\\.cpp:[0-9]+: assertion failed");
}

TEST(BrokenInvariant, ALevelAskedForACodeOutsideTheKindsIsReportedAndError)
{
    // Has to stay in scope for the whole test: in a build that aborts on broken invariants, the
    // call below would otherwise end the test program.
    const utils::ReleaseInvariantHandling releaseHandling;
    ProcessSink sink;
    EXPECT_EQ(utils::logLevelFor(static_cast<ErrorCode>(99)), Error);
    ASSERT_EQ(sink->lines().size(), 1u);
    EXPECT_EQ(sink->lines()[0].first, Critical);
    // The check that trips sits inside logLevelFor, so the reported place is its source file and
    // not this one.
    EXPECT_NE(sink->lines()[0].second.find("LogCaught.cpp:"), std::string::npos) << sink->lines()[0].second;
}

TEST(BrokenInvariant, ReleaseBuildsLogAndGoOnOrThrowInternal)
{
    const utils::ReleaseInvariantHandling releaseHandling;
    EXPECT_FALSE(utils::brokenInvariantsAbort());
    ProcessSink sink;
    const int count = -1;
    // The macro hands the condition's value back after logging, so the calling code can branch on
    // it.
    EXPECT_TRUE(VQ_BUG_IF(count < 0, "negative count"));
    ASSERT_EQ(sink->lines().size(), 1u);
    EXPECT_EQ(sink->lines()[0].first, Critical);
    EXPECT_NE(sink->lines()[0].second.find("ErrorModelTest.cpp:"), std::string::npos);
    try
    {
        // With no value to hand back, the assertion leaves by throwing; reaching the FAIL line
        // means that it returned.
        VQ_ASSERT(count >= 0);
        FAIL() << "VQ_ASSERT went on past a broken invariant";
    }
    catch (const utils::DomainError& e)
    {
        EXPECT_EQ(e.code(), ErrorCode::Internal);
    }
}
