/*
 * Feeds dbc::retrySqlCall with scripted database errors and checks how often it attempts, waits,
 * reconnects and reports, then checks how the exception classes for MySQL and Microsoft SQL sort
 * error codes. A scenario throws its codes one per attempt until the list is used up, and its wait
 * callback stores the requested ticks, so delays of minutes are checked without sleeping. The
 * retry delays are state shared by the whole process: a test that changes them has to put them
 * back before another test measures waits.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "db/mysql/MySQLException.h"
#include "db/statements/RetrySqlCall.h"
#include "support/RecordingReporter.h"

namespace
{

using dbc::my_sql::MySQLException;

// The SQL state is HY000 whatever the code, so differences between these errors in the tests come
// from the code alone. The statement text matters too, because the log checks look for it.
MySQLException error(int code)
{
    return MySQLException("server said no", "HY000", code, "UPDATE t SET x = 1");
}

// Fails with the given codes in turn, then succeeds; records every wait instead of waiting.
struct Scenario
{
    std::vector<int> codes;
    // Serves as the index of the next code as well as the count, and it includes the attempt that
    // succeeds.
    std::size_t attempts = 0;
    int reconnects = 0;
    int failures = 0;
    std::vector<std::int64_t> waits;
    // The answer of the wait callback: true tells the retry loop to give up instead of trying
    // again.
    bool stopping = false;
    vqtest::RecordingReporter sink{0};

    // The returned callback holds a pointer to this scenario, so the scenario must stay in place
    // while the options are in use.
    dbc::RetryOptions options()
    {
        return {[this](std::int64_t ticks) {
                    waits.push_back(ticks);
                    return stopping;
                },
                12345u};
    }

    bool run(std::uint64_t mostAttempts)
    {
        return dbc::retrySqlCall(
            sink,
            [this] {
                // The counter moves on before the throw, so a retry meets the next code. With
                // codes {1213, 1205} the first two attempts throw and the third returns true,
                // leaving attempts at 3.
                if (attempts < codes.size())
                    throw error(codes[attempts++]);
                ++attempts;
                return true;
            },
            [this] { ++reconnects; }, [this] { ++failures; }, mostAttempts, options());
    }
};

TEST(RetrySqlCall, LockTimeoutsWaitGrowingJitteredDelays)
{
    Scenario s;
    s.codes = {1205, 1205, 1205, 1205, 1205, 1205};
    EXPECT_TRUE(s.run(10));
    ASSERT_EQ(s.waits.size(), 6u);
    // A tick is 100 ns, so the bases are 1 s, 4 s, 16 s and 64 s. The next step would be 256 s,
    // which the 180 s limit cuts to 1'800'000'000 ticks, and it stays there.
    const std::int64_t bases[] = {10'000'000, 40'000'000, 160'000'000, 640'000'000, 1'800'000'000, 1'800'000'000};
    for (std::size_t i = 0; i < 6; ++i)
    {
        // Jitter may move a wait by up to half its base either way, so the test accepts a range:
        // 5'000'000 to 15'000'000 ticks for the first wait.
        EXPECT_GE(s.waits[i], bases[i] / 2) << i;
        EXPECT_LE(s.waits[i], bases[i] + bases[i] / 2) << i;
    }
    EXPECT_EQ(s.reconnects, 0);
    // The failure callback runs once per failed attempt, not once per call; the seventh attempt
    // succeeds and adds nothing.
    EXPECT_EQ(s.failures, 6);
    EXPECT_EQ(s.attempts, 7u);
    EXPECT_TRUE(s.sink.contains("Waiting "));
    EXPECT_TRUE(s.sink.contains("ms and retrying 1 time"));
}

TEST(RetrySqlCall, TheConfiguredDelaysShortenTheWaitsForTheWholeProcess)
{
    // 100 ms first, 300 ms at most: what an outage test sets to outlast the policy quickly.
    dbc::setRetryDelays(1'000'000, 3'000'000);
    Scenario s;
    s.codes = {1205, 1205, 1205, 1205};
    EXPECT_TRUE(s.run(10));
    // The second wait would be 400 ms after growing fourfold, but the configured limit holds it at
    // 300 ms.
    const std::int64_t bases[] = {1'000'000, 3'000'000, 3'000'000, 3'000'000};
    ASSERT_EQ(s.waits.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
    {
        EXPECT_GE(s.waits[i], bases[i] / 2) << i;
        EXPECT_LE(s.waits[i], bases[i] + bases[i] / 2) << i;
    }
    // A first wait out of range is the default one; a longest wait below the first is the first.
    dbc::setRetryDelays(0, 0);
    Scenario defaults;
    defaults.codes = {1205, 1205};
    EXPECT_TRUE(defaults.run(10));
    ASSERT_EQ(defaults.waits.size(), 2u);
    // Both arguments were 0, so the first wait falls back to 10'000'000 ticks and the limit is
    // raised to that same value. The second wait therefore cannot grow and has the same range as
    // the first.
    for (std::int64_t wait : defaults.waits)
    {
        EXPECT_GE(wait, 5'000'000);
        EXPECT_LE(wait, 15'000'000);
    }
    // Puts back 1 s and 180 s, the values the growing-delay test counts on, since the setting
    // outlives this test.
    dbc::setRetryDelays(10'000'000, 1'800'000'000);
}

TEST(RetrySqlCall, DeadlockIsRetriedAtOnceWithoutGrowingTheDelay)
{
    Scenario s;
    s.codes = {1213, 1205};
    EXPECT_TRUE(s.run(10));
    ASSERT_EQ(s.waits.size(), 2u);
    // A deadlock still passes through the wait callback, with 0 ticks, so a stop request can be
    // noticed there too.
    EXPECT_EQ(s.waits[0], 0);
    // The lock timeout that follows starts from the first base of 1 s; had the deadlock counted as
    // a growth step, the base would be 4 s.
    EXPECT_GE(s.waits[1], 5'000'000);
    EXPECT_LE(s.waits[1], 15'000'000);
    EXPECT_TRUE(s.sink.contains("Waiting 0ms and retrying 1 time"));
}

TEST(RetrySqlCall, LostConnectionReconnectsBeforeTheNextAttemptOnly)
{
    Scenario s;
    s.codes = {2013, 1205};
    EXPECT_TRUE(s.run(10));
    // The reconnection belongs to the 2013 failure. The later lock timeout leaves the connection
    // usable, so the third attempt runs without another one.
    EXPECT_EQ(s.reconnects, 1);
    EXPECT_EQ(s.attempts, 3u);
}

TEST(RetrySqlCall, AReconnectionThatFailsIsRetriedAsALostConnection)
{
    // Behind a balancer the first reconnection after a node dies may reach that node again; the work waits
    // and reconnects once more instead of ending. A refused login on reconnection still ends it, and so do
    // reconnections that fail until the attempts are used up.
    struct Case
    {
        std::vector<int> reconnectCodes;  // thrown by the reconnections in turn
        std::uint64_t most;
        int thrown;  // 0: the call succeeds
        std::size_t attempts;
        int reconnects;
    } cases[] = {
        {{2003}, 10, 0, 2, 2},
        {{2013, 2003, 2013}, 10, 0, 2, 4},
        {{1045}, 10, 1045, 1, 1},
        {{2003, 2003, 2003}, 3, 2003, 1, 2},
    };
    // With reconnection codes {2003} the work fails, the first reconnection fails, the second
    // succeeds and the work runs again: 2 attempts, 2 reconnections. Failed reconnections use up
    // the same allowance as failed attempts: with a limit of 3, one failed attempt and two failed
    // reconnections end the call with 2003, and the work is not run a second time.
    for (const auto& tc : cases)
    {
        Scenario s;
        s.codes = {2013};
        int thrown = 0;
        std::size_t reconnects = 0;
        try
        {
            dbc::retrySqlCall(
                s.sink,
                [&] {
                    // The counter rises before the throw, hence the index one below it.
                    if (s.attempts++ < s.codes.size())
                        throw error(s.codes[s.attempts - 1]);
                },
                [&] {
                    if (reconnects++ < tc.reconnectCodes.size())
                        throw error(tc.reconnectCodes[reconnects - 1]);
                },
                [&] { ++s.failures; }, tc.most, s.options());
        }
        catch (const dbc::SQLException& e)
        {
            thrown = e.getErrorCode();
        }
        EXPECT_EQ(thrown, tc.thrown) << tc.reconnectCodes.size();
        EXPECT_EQ(s.attempts, tc.attempts) << tc.reconnectCodes.size();
        EXPECT_EQ(reconnects, static_cast<std::size_t>(tc.reconnects)) << tc.reconnectCodes.size();
    }
}

TEST(RetrySqlCall, ErrorsThatCannotPassAreNotRetried)
{
    struct Case
    {
        int code;
        // A limit of 0 acts as 1, as the message for code 1205 shows. The limit is also looked at
        // before the kind of error: 1045 with a limit of 1 logs the exhausted count, not the
        // denied access.
        std::uint64_t most;
        const char* logged;  // nullptr: no log line
    } cases[] = {
        {1062, 10, nullptr},
        {1045, 10, "Database access denied, check user/password. Transaction dropped!"},
        {2013, 1, "Max retransmission count=1 exceeded. Transaction dropped!"},
        {1045, 1, "Max retransmission count=1 exceeded. Transaction dropped!"},
        {1205, 0, "Max retransmission count=1 exceeded. Transaction dropped!"},
    };
    for (const auto& tc : cases)
    {
        Scenario s;
        s.codes = {tc.code};
        try
        {
            s.run(tc.most);
            ADD_FAILURE() << tc.code;
        }
        catch (const dbc::SQLException& e)
        {
            EXPECT_EQ(e.getErrorCode(), tc.code);
        }
        // The failure callback is called even when no retry follows, so cleanup tied to it also
        // happens for a final error.
        EXPECT_EQ(s.failures, 1) << tc.code;
        EXPECT_TRUE(s.waits.empty()) << tc.code;
        if (tc.logged)
        {
            ASSERT_EQ(s.sink.lines().size(), 1u) << tc.code;
            EXPECT_EQ(s.sink.lines()[0].first, Critical);
            EXPECT_TRUE(s.sink.contains(tc.logged)) << tc.code;
            EXPECT_TRUE(s.sink.contains("Failing statement: 'UPDATE t SET x = 1'"));
        }
        else
            EXPECT_TRUE(s.sink.lines().empty()) << tc.code;
    }
}

TEST(RetrySqlCall, StopDuringAWaitEndsWithTheDatabaseError)
{
    Scenario s;
    s.codes = {1205, 1205};
    // The first wait already reports a stop, so the second code is never thrown and the caller
    // receives the error of the first attempt.
    s.stopping = true;
    EXPECT_THROW(s.run(10), dbc::SQLException);
    EXPECT_EQ(s.attempts, 1u);
    EXPECT_EQ(s.waits.size(), 1u);
}

TEST(RetrySqlCall, OtherExceptionsPassAtOnceAndVoidAttemptsWork)
{
    vqtest::RecordingReporter sink;
    int calls = 0;
    // Only database exceptions enter the retry policy; a std::logic_error leaves on the first call
    // although ten are allowed.
    EXPECT_THROW(dbc::retrySqlCall(
                     sink,
                     [&] {
                         ++calls;
                         throw std::logic_error("bug");
                     },
                     [] {}, [] {}, 10),
                 std::logic_error);
    EXPECT_EQ(calls, 1);
    int runs = 0;
    dbc::retrySqlCall(
        sink, [&] { ++runs; }, [] {}, [] {}, 10);
    EXPECT_EQ(runs, 1);
    // A false result is handed back to the caller as an ordinary return value, not treated as a
    // database error.
    EXPECT_FALSE(dbc::retrySqlCall(
        sink, [] { return false; }, [] {}, [] {}, 10));
}

TEST(RetrySqlCall, DatabaseErrorsOfTheFailureCallbackAreIgnored)
{
    vqtest::RecordingReporter sink;
    int attempts = 0;
    bool done = dbc::retrySqlCall(
        sink,
        [&] {
            // The first attempt fails with 1213, and the failure callback then throws 2006. That
            // second error must not replace the first or end the loop, so the work runs again and
            // returns true.
            if (attempts++ == 0)
                throw error(1213);
            return true;
        },
        [] {}, [] { throw error(2006); }, 5, dbc::RetryOptions{[](std::int64_t) { return false; }, 1u});
    EXPECT_TRUE(done);
    EXPECT_EQ(attempts, 2);
}

TEST(SqlExceptionClassification, MySqlCodes)
{
    struct Case
    {
        int code;
        // The flags overlap: a deadlock also counts as a lock timeout, and a full table (1114)
        // also counts as out of space, while 3675 is out of space only. In these rows an error is
        // recoverable when it is a lost connection or a lock timeout; denied access is not, even
        // though isConnectionLost(true) accepts it.
        bool lost, lostWithDenied, denied, interrupted, lock, deadlock, tooLong, space, full, duplicate, timeout,
            tablespace, recoverable;
    } cases[] = {
        {2013, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {4031, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {1045, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {1317, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {1205, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}, {1213, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1},
        {1406, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, {1114, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0},
        {3675, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, {1062, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
        {3024, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, {1812, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
    };
    for (const auto& tc : cases)
    {
        auto e = error(tc.code);
        EXPECT_EQ(e.isConnectionLost(false), tc.lost) << tc.code;
        EXPECT_EQ(e.isConnectionLost(true), tc.lostWithDenied) << tc.code;
        EXPECT_EQ(e.isAccessDenied(), tc.denied) << tc.code;
        EXPECT_EQ(e.isQueryInterrupted(), tc.interrupted) << tc.code;
        EXPECT_EQ(e.isLockTimeout(), tc.lock) << tc.code;
        EXPECT_EQ(e.isDeadlock(), tc.deadlock) << tc.code;
        EXPECT_EQ(e.isDataTooLong(), tc.tooLong) << tc.code;
        EXPECT_EQ(e.isOutOfSpace(), tc.space) << tc.code;
        EXPECT_EQ(e.isTableFull(), tc.full) << tc.code;
        EXPECT_EQ(e.isDuplicateKey(), tc.duplicate) << tc.code;
        EXPECT_EQ(e.isQueryTimeout(), tc.timeout) << tc.code;
        EXPECT_EQ(e.isTablespaceMissing(), tc.tablespace) << tc.code;
        EXPECT_EQ(e.isRecoverable(), tc.recoverable) << tc.code;
    }
    EXPECT_EQ(error(1205).describe(true),
              "Sql error 1205. HY000 server said no. Failing statement: 'UPDATE t SET x = 1'");
    // With an empty statement the "Failing statement" part is left out, even when it is asked for.
    EXPECT_EQ(MySQLException("m", "S", 1, "").describe(true), "Sql error 1. S m");
    EXPECT_EQ(error(1205).describe(false), "Sql error 1205. HY000 server said no");
}

}  // namespace

#include "db/mssql/MicrosoftSQLException.h"

namespace
{

TEST(SqlExceptionClassification, MicrosoftSqlStatesAndCodes)
{
    using dbc::ms_sql::MicrosoftSQLException;
    // The states argument may hold several SQL states joined by semicolons.
    auto e = [](const char* states, int code) { return MicrosoftSQLException("m", states, code, "s"); };
    // The code decides here, not the state: 3621 counts as a duplicate key even with 42000, while
    // 2627 does not even with 23000.
    EXPECT_TRUE(e("01000;23000", 3621).isDuplicateKey());
    EXPECT_FALSE(e("01000;23000", 2627).isDuplicateKey());
    EXPECT_TRUE(e("42000", 3621).isDuplicateKey());
    EXPECT_TRUE(e("08S01", 0).isConnectionLost(false));
    // The state that marks the lost connection comes second, so looking at the first state alone
    // would miss it.
    EXPECT_TRUE(e("01000;IMC06", 0).isConnectionLost(false));
    EXPECT_FALSE(e("28000", 18456).isConnectionLost(false));
    EXPECT_TRUE(e("28000", 18456).isConnectionLost(true));
    EXPECT_TRUE(e("28000", 18456).isAccessDenied());
    // The number 1205 means different things on the two servers: here it is a deadlock, while for
    // MySQL it is a lock timeout that is not a deadlock.
    EXPECT_TRUE(e("40001", 1205).isDeadlock());
    EXPECT_TRUE(e("40001", 1205).isLockTimeout());
    EXPECT_TRUE(e("40001", 1205).isRecoverable());
    EXPECT_TRUE(e("22001", 8152).isDataTooLong());
    EXPECT_TRUE(e("42000", 1105).isOutOfSpace());
    EXPECT_FALSE(e("42000", 1105).isTableFull());
    EXPECT_FALSE(e("HY000", 0).isRecoverable());
}

}  // namespace
