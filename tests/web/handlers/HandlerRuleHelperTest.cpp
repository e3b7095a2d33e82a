/*
 * Checks how the rule helper reloads the rule engine, either on the calling thread or on a
 * two-worker pool, and how it turns a JSON request body into a task that resolves exclusions. The
 * fixture owns the recording engine, the fake clock, the log and the pool, and builds a fresh
 * helper from them for each call. Reload tests read back the engine's calls and thread ids, while
 * task tests compare the returned task and the log. Pool workers write to the engine while the
 * test thread reads it, so asynchronous results are polled for before they are compared.
 */
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/threads/ThreadWorker.h"
#include "common/utils/UuidText.h"
#include "db/access/DataAreas.h"
#include "support/Eventually.h"
#include "support/FakeAlarmFloodData.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "tests/support/RealTime.h"
#include "web/fakes/WebFakes.h"
#include "web/handlers/HandlerCapabilityRuleHelper.h"

namespace
{

// The rule engine's side as the handlers see it: what was asked, in order, and on which thread.
class HandlerRuleHelperEngine : public web::IRulesReloadTarget
{
public:
    void reloadTargets() override { note("targets"); }
    void markEngineForReload() override
    {
        // Noted before the wait, so a test can see that the step has begun while it is still held.
        // It must also come before the lock below, because note() takes the same non-recursive
        // mutex.
        note("engine");
        std::unique_lock lock(m_mutex);
        // With holdEngine false this returns at once, so tests that never call hold() are not
        // delayed. While it waits the mutex is free, which lets calls() be read from the test
        // thread.
        m_released.wait(lock, [this] { return !holdEngine; });
    }
    void refreshFloodPrevention(const da::DataAreaSupplier<da::IAlarmFloodData>& data, bool full) override
    {
        // The call is noted before anything can throw, so a refresh that fails still appears in
        // calls().
        note(full ? "flood full" : "flood");
        if (throwOnFlood)
            throw std::runtime_error("flood prevention tables are gone");
        if (readFlood)
        {
            // The supplier runs without m_mutex held. If it throws, nothing is added to
            // m_floodAreas and the exception goes on to the reload.
            const std::shared_ptr<da::IAlarmFloodData> flood = data();
            std::lock_guard lock(m_mutex);
            m_floodAreas.push_back(flood);
        }
    }

    // Holds the engine step until released, as a reload that takes its time.
    void hold()
    {
        std::lock_guard lock(m_mutex);
        holdEngine = true;
    }
    void release()
    {
        {
            // The flag changes under the mutex, so a waiter cannot check it and then miss the
            // notification. The inner scope ends first so that the woken thread does not find the
            // mutex still taken.
            std::lock_guard lock(m_mutex);
            holdEngine = false;
        }
        m_released.notify_all();
    }
    std::vector<std::shared_ptr<da::IAlarmFloodData>> floodAreas() const
    {
        // Returns a copy made under the lock, so the caller can compare it while a worker goes on
        // adding entries.
        std::lock_guard lock(m_mutex);
        return m_floodAreas;
    }

    std::vector<std::string> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

    // Read without m_mutex by the thread that runs the refresh, so a test may change it only while
    // no refresh can be reading it.
    bool throwOnFlood = false;
    // The refresh asks its supplier for an object.
    bool readFlood = false;

private:
    void note(const char* what)
    {
        // Both lists grow under one lock, so entry i of m_threads is the thread that made call i
        // of m_calls.
        std::lock_guard lock(m_mutex);
        m_calls.emplace_back(what);
        m_threads.push_back(std::this_thread::get_id());
    }

    // Guards holdEngine and the three lists. It is mutable because the const readers lock it too.
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool holdEngine = false;
    std::vector<std::shared_ptr<da::IAlarmFloodData>> m_floodAreas;
    std::vector<std::string> m_calls;
    std::vector<std::thread::id> m_threads;
};

class HandlerRuleHelperUsers : public web::IUserProfileSource
{
public:
    std::string getUserName(const jwt::Token& token) override
    {
        // The name is derived from the token's uuid, so a test can work out the expected author
        // name without a table of users.
        return "name of " + utils::toUuidString(token.getUserUuid());
    }
    std::int32_t getLanguage(const jwt::Token&) override { return 0; }
};

// No database here: an area the test gives no object of fails when it is asked for.
da::DataAreas noDatabase(std::optional<std::int32_t>)
{
    // A logic_error, so a test can tell a missing area from the runtime_error that throwOnFlood
    // raises.
    throw std::logic_error("no database here");
}

class HandlerRuleHelperFixture : public ::testing::Test
{
protected:
    // At 10,000,000 ticks a second this is 1,700,000,000 seconds after the start of 1970, a moment
    // whose calendar fields the task test checks one by one.
    HandlerRuleHelperFixture() : time(utils::TimePoint(utils::Ticks(17'000'000'000'000'000LL))) {}

    void SetUp() override { pool.start(&utils::makeThreadWorker, 2); }
    // Stopped here, before the fixture's members are destroyed, because queued reloads still use
    // the engine and the log.
    void TearDown() override { pool.stop(); }

    // The helper is returned by value and usually lives for one statement. With asyncReload set,
    // the queued work may therefore run after the helper that queued it has been destroyed.
    web::HandlerCapabilityRuleHelper helper(bool asyncReload)
    {
        return web::HandlerCapabilityRuleHelper(data, translator, log, engine, pool, time,
                                                web::HandlerCapabilityRuleHelper::Settings{asyncReload});
    }

    std::unique_ptr<da::ResolveExclusionsTaskInfo> parse(const std::string& body)
    {
        // The view only points into body, which outlives the call. Reloads play no part in
        // parsing, so the asyncReload value does not matter here.
        return helper(false).parseResolveExclusionsTask(web::HttpRequestBodyView{body.c_str(), body.size()}, alice);
    }

    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time;
    HandlerRuleHelperEngine engine;
    HandlerRuleHelperUsers users;
    web::UserLanguageStore languages;
    // Declaration order matters from here on: data is built from users and translator from
    // languages, so those two have to be declared earlier.
    web::HandlerCapabilityRuleHelper::Data data{noDatabase, users};
    web::HandlerCapabilityTranslator translator{languages};
    web::ServerTaskPool pool{"Server Pool", vqtest::realTime(), web::ServerTaskPool::defaultQueueSizeLimitCbk(),
                             web::ServerTaskPool::defaultConcurrentTasksLimitPerTagCbk(), 0};
    jwt::Token alice{webtest::userToken(webtest::aliceUuid)};
};

TEST_F(HandlerRuleHelperFixture, ReloadOnTheCallingThreadBeforeReturning)
{
    // The first flag chooses the full flood refresh and the second adds the reload of the targets
    // in front. So (true, true) gives three calls and (false, false) gives two.
    helper(false).reloadRulesAndExclusions(true, true);
    helper(false).reloadRulesAndExclusions(false, false);
    // No polling is needed: without asyncReload both reloads have finished by the time they
    // return.
    EXPECT_EQ(engine.calls(), (std::vector<std::string>{"targets", "engine", "flood full", "engine", "flood"}));
    for (const auto& thread : engine.threads())
        EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST_F(HandlerRuleHelperFixture, AsyncReloadRunsOnTheServerPool)
{
    helper(true).reloadRulesAndExclusions(true, true);
    // The worker may not have started yet, so the test waits for all three calls. Asserting here
    // also keeps the indexes into threads below within range.
    ASSERT_TRUE(vqtest::eventually([&] { return engine.calls().size() == 3; }));
    EXPECT_EQ(engine.calls(), (std::vector<std::string>{"targets", "engine", "flood full"}));
    const auto threads = engine.threads();
    // The targets are read on the request's thread, the engine steps on a pool worker.
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    EXPECT_NE(threads[1], std::this_thread::get_id());
    // The pool has two workers, so equal ids show that both engine steps ran one after the other
    // in the same task.
    EXPECT_EQ(threads[1], threads[2]);
}

TEST_F(HandlerRuleHelperFixture, AFailingAsyncReloadIsLoggedAndThePoolGoesOn)
{
    engine.throwOnFlood = true;
    helper(true).reloadRulesAndExclusions(false, false);
    // Once the message is in the log, the worker has already read throwOnFlood, so the flag can be
    // changed below.
    ASSERT_TRUE(vqtest::eventually([&] { return log.contains("flood prevention tables are gone"); }));
    EXPECT_TRUE(log.contains("Reloading rules and exclusions failed. flood prevention tables are gone"));
    engine.throwOnFlood = false;
    helper(true).reloadRulesAndExclusions(false, false);
    // Four calls are two reloads of "engine" and "flood" each. The failed one counts in full
    // because its refresh was noted before it threw.
    EXPECT_TRUE(vqtest::eventually([&] { return engine.calls().size() == 4; }));
}

// Flood prevention reads through the handlers' own data: a test's area where one is given, else the source's
// objects; a queued reload keeps its supplier after the handler that queued it is gone.
TEST_F(HandlerRuleHelperFixture, FloodPreventionReadsThroughTheHandlersDataAfterTheHandlerIsGone)
{
    engine.readFlood = true;
    const auto flood = std::make_shared<vqtest::FakeAlarmFloodData>();
    {
        // This data and both helpers end with the block, before release(). The held reload can
        // then reach the flood area only through what it kept for itself.
        web::HandlerCapabilityRuleHelper::Data given(noDatabase, users);
        given.give<da::IAlarmFloodData>(flood);
        web::HandlerCapabilityRuleHelper(given, translator, log, engine, pool, time, {false})
            .reloadRulesAndExclusions(false, false);
        // Held only after the first reload is done. That one runs on the test's own thread, which
        // would otherwise block with nobody left to release it.
        engine.hold();
        // This reload notes "engine" and stops there, which makes it the third call after "engine"
        // and "flood" of the first one.
        web::HandlerCapabilityRuleHelper(given, translator, log, engine, pool, time, {true})
            .reloadRulesAndExclusions(true, false);
        // The pool must not be left waiting on the engine, even when this fails.
        EXPECT_TRUE(vqtest::eventually([&] { return engine.calls().size() == 3; }));
    }
    engine.release();
    // Waits for the areas and not for the calls, because the refresh notes its call before it asks
    // the supplier and stores the result.
    ASSERT_TRUE(vqtest::eventually([&] { return engine.floodAreas().size() == 2; }));
    EXPECT_EQ(engine.floodAreas()[0], flood);
    EXPECT_EQ(engine.floodAreas()[1], flood);
    EXPECT_EQ(engine.calls(), (std::vector<std::string>{"engine", "flood", "engine", "flood full"}));

    // Without a given area the supplier asks the source, whose failure reaches the reload.
    EXPECT_THROW(helper(false).reloadRulesAndExclusions(false, false), std::logic_error);
}

TEST_F(HandlerRuleHelperFixture, TaskFromTheRequestBody)
{
    languages.setLanguage(alice.getUserUuid(), 0);
    // The raw string keeps the backslashes, so \t and \r\n reach the parser as JSON escapes. They
    // become real white space only after parsing and must then be trimmed from both ends.
    const auto task = parse(R"({"definition": {"name": "  Block tools\t", "comment": "\r\n keep it \t"},
                                "ruleFamilyIds": [7, 3, 7, 12]})");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->taskId, -1);
    EXPECT_EQ(task->taskType, 4);
    EXPECT_EQ(task->name, "Resolve detections matched by the exclusion: Block tools");
    EXPECT_EQ(task->comment, "keep it");
    // The result is a set: 7 is sent twice and kept once, and the order of the request is not
    // preserved.
    EXPECT_EQ(task->ruleFamilyIds, (std::set<std::int32_t>{3, 7, 12}));
    EXPECT_EQ(utils::toUuidString(task->authorUuid), webtest::aliceUuid);
    EXPECT_EQ(task->authorName, std::string("name of ") + webtest::aliceUuid);
    // 17e17 ticks: 2023-11-14 22:13:20 UTC.
    EXPECT_EQ(task->creationTime.tm_year, 123);
    // Months count from 0, so 10 is November. The year above counts from 1900, so 123 is 2023.
    EXPECT_EQ(task->creationTime.tm_mon, 10);
    EXPECT_EQ(task->creationTime.tm_mday, 14);
    EXPECT_EQ(task->creationTime.tm_hour, 22);
    EXPECT_EQ(task->creationTime.tm_min, 13);
    EXPECT_EQ(task->creationTime.tm_sec, 20);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(HandlerRuleHelperFixture, TaskNameInTheCallersLanguage)
{
    languages.setLanguage(alice.getUserUuid(), 3);
    const auto japanese = parse(R"({"definition": {"name": "x"}, "ruleFamilyIds": [1]})");
    // The language is looked up at each parse, so changing it between two identical bodies is
    // enough to change the prefix.
    languages.setLanguage(alice.getUserUuid(), 0);
    const auto english = parse(R"({"definition": {"name": "x"}, "ruleFamilyIds": [1]})");
    ASSERT_TRUE(japanese && english);
    EXPECT_NE(japanese->name, english->name);
    // Compares only the last byte, which is enough for the ASCII "x" whatever encoding the
    // translated prefix has in front of it.
    EXPECT_EQ(japanese->name.substr(japanese->name.size() - 1), "x");

    // A blank name leaves the prefix alone.
    const auto blank = parse(R"({"definition": {"name": "   "}, "ruleFamilyIds": [1]})");
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->name, "Resolve detections matched by the exclusion: ");
    // The body has no comment at all, which gives an empty text and not a refusal.
    EXPECT_EQ(blank->comment, "");
}

TEST_F(HandlerRuleHelperFixture, BodiesWithoutATask)
{
    struct Case
    {
        const char* what;
        std::string body;
        std::string logged;  // empty: nothing logged
    };
    // Parsable bodies without ruleFamilyIds at the top level give no task and no log line, and ids
    // inside the definition count as absent. Once the ids are there, each fault gives no task and
    // one error line. Text that is not JSON, or is empty, is logged as well.
    const std::vector<Case> cases = {
        {"no rule families", R"({"definition": {"name": "x"}})", ""},
        {"rule families inside the definition", R"({"definition": {"name": "x", "ruleFamilyIds": [1]}})", ""},
        {"empty rule families", R"({"definition": {"name": "x"}, "ruleFamilyIds": []})",
         "Cannot create new exclusion resolve task.. rules are required"},
        {"no definition", R"({"ruleFamilyIds": [1]})",
         "Cannot create new exclusion resolve task.. The requested field can not be found: definition"},
        {"no name", R"({"definition": {}, "ruleFamilyIds": [1]})",
         "Cannot create new exclusion resolve task.. The requested field can not be found: name"},
        {"name of another kind", R"({"definition": {"name": 5}, "ruleFamilyIds": [1]})",
         "Cannot create new exclusion resolve task.. The value can not be converted to string type"},
        {"comment of another kind", R"({"definition": {"name": "x", "comment": 1}, "ruleFamilyIds": [1]})",
         "Cannot create new exclusion resolve task.. The value can not be converted to string type"},
        {"ids of another kind", R"({"definition": {"name": "x"}, "ruleFamilyIds": ["1"]})",
         "Cannot create new exclusion resolve task.. The value can not be converted to int type"},
        {"no JSON", "definition", "Cannot create new exclusion resolve task."},
        {"empty body", "", "Cannot create new exclusion resolve task."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The log is shared by all the cases, so the lines of the previous one have to go before
        // this one is counted.
        log.clear();
        EXPECT_EQ(parse(c.body), nullptr);
        const auto lines = log.lines();
        if (c.logged.empty())
        {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].first, Error);
        // rfind with position 0 matches only at the start, so this is a prefix check. The two
        // cases without JSON can thus leave out the parser's own wording.
        EXPECT_EQ(lines[0].second.rfind(c.logged, 0), 0u) << lines[0].second;
    }
}

TEST_F(HandlerRuleHelperFixture, DirectTaskNeedsRuleFamilies)
{
    // Called directly, the helper throws on an empty set. Through parse() an empty list ends as a
    // null task and a log line instead.
    EXPECT_THROW(helper(false).makeResolveExclusionsTask("x", "", {}, alice), std::runtime_error);
}

}  // namespace
