/*
 * Exercises the context through which rules look at an event: the process under examination, its
 * place in the parent chain, remembered condition results and per-process marks. Each test feeds
 * events through start(), which classifies and initialises in a fixed order, then selects a
 * process and evaluates conditions by index. Two counting conditions, one with cacheable results
 * and one without, show through their call counts whether a cache answered. Results can be kept
 * per process across events, up to a bound, and per event by chain level. The last tests cover the
 * setting for that bound and the memory accounting.
 */
#include "rules/engine/EvaluationCtx.h"

#include "common/config/ConfigurationManager.h"
#include "common/memory/AllocationCounter.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "rules/conditions/ICondition.h"
#include "rules/conditions/RuleSqlStatements.h"
#include "tests/support/FakeTimeSource.h"
#include "tests/support/RecordingReporter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using events::BaseEvent;
using events::FileRenameEvent;
using events::OpenProcessEvent;
using events::ProcessEvent;
using events::ProcessInfo;

namespace
{

using rules::ConditionResult;
using rules::ConditionValue;
using rules::EOperationType;

// Timestamp given to the events. It is unrelated to the fixture's fake clock, which decides when
// cache resets are logged.
constexpr utils::TimePoint kCtxTestTime{};

// A condition that answers a set result and counts how often it really was evaluated, and for
// which processes.
class CountingCondition : public rules::ICondition
{
public:
    // The second member of the result tells the caches whether they may keep it; the condition
    // itself remembers nothing but the call.
    explicit CountingCondition(ConditionResult result) : m_result(result) {}

    // A clone starts with a count of zero. The tests read the counts of the fixture's own objects,
    // so they depend on the context evaluating those objects and not clones.
    std::unique_ptr<ICondition> clone(rules::IPropertiesProvider*) const override
    {
        return std::make_unique<CountingCondition>(m_result);
    }
    rules::IPropertiesProvider* propertiesProvider() const override { return nullptr; }
    ConditionResult evaluate(rules::IConditionEvaluationCtx& context) override
    {
        // Rises on a real evaluation only; an answer taken from a cache does not reach this
        // method.
        ++calls;
        seen.push_back(context.currentProcess());
        return m_result;
    }
    // Together with describe() this yields "counting value", the text the per-event cache test
    // expects from conditionName(0).
    std::optional<std::u16string> currentValueText() const override { return u"value"; }
    std::u16string describe(const std::optional<std::u16string>& value) const override
    {
        return u"counting " + value.value_or(u"none");
    }
    // No condition equals another, not even itself, so the two in the table cannot be taken for
    // duplicates. The constant hash is consistent with that.
    bool equals(const ICondition&) const override { return false; }
    std::size_t hash() const override { return 0; }
    bool isPropertyComparison() const override { return true; }
    rules::RuleSqlStatements convertToSqlStatements(const rules::ConditionTable&, EOperationType,
                                                    const rules::ISqlTranslationContext*) const override
    {
        return {};
    }
    void print(const rules::ConditionTable&, std::size_t, std::u16string&) const override {}

    ConditionResult m_result;
    // Not reset between events, so the numbers the tests compare with are running totals since the
    // start of the test.
    int calls = 0;
    std::vector<const ProcessInfo*> seen;
};

// Builds a process with just the data the context needs: the key under which results and marks are
// filed, the parent link, and optionally an image digest. The child shares ownership of its
// parent, so holding the lowest process keeps the whole chain alive.
std::shared_ptr<ProcessInfo> makeProcess(std::int64_t key, std::shared_ptr<ProcessInfo> parent = nullptr,
                                         std::uint8_t sha1Byte = 0)
{
    auto process = std::make_shared<ProcessInfo>();
    process->uniqueIdentifier = key;
    process->parent = std::move(parent);
    // Zero means "leave the image identity unset" and therefore cannot be used as a digest byte.
    if (sha1Byte != 0)
    {
        utils::UniqueModuleIdentifier::Sha1Digest sha1{};
        // The whole digest is filled with one byte, so two processes given the same byte count as
        // running the same image, for example 0xAA and 0xAA, but not 0xAA and 0xBB.
        sha1.fill(sha1Byte);
        process->imageIdentity.sha1 = sha1;
    }
    return process;
}

// A new fixture is built for each test, so call counts, log lines and the clock start afresh.
class EvaluationCtxTest : public ::testing::Test
{
protected:
    EvaluationCtxTest()
    {
        // The position matters: tests pass 0 for the cacheable condition and 1 for the uncacheable
        // one.
        conditions.push_back(std::make_unique<CountingCondition>(ConditionResult{ConditionValue::True, true}));
        conditions.push_back(std::make_unique<CountingCondition>(ConditionResult{ConditionValue::False, false}));
    }

    // The casts are valid because the constructor puts nothing but CountingCondition objects into
    // the table.
    CountingCondition& cacheable() { return static_cast<CountingCondition&>(*conditions[0]); }
    CountingCondition& uncacheable() { return static_cast<CountingCondition&>(*conditions[1]); }

    // The context works with the fixture's reporter, conditions and clock, which outlive it since
    // it is a local of the test body. A bound of 0 switches the per-process cache off.
    std::unique_ptr<rules::EvaluationCtx> makeContext(std::uint64_t maxProcesses)
    {
        return std::make_unique<rules::EvaluationCtx>(reporter, maxProcesses, conditions, nullptr, time);
    }

    // Starts an event of `process` in the context and returns its classification.
    bool start(rules::EvaluationCtx& ctx, const BaseEvent& event)
    {
        // Classification comes first because both init calls read its result.
        ctx.classifiedEvent().classify(&event);
        // False means that there is nothing to evaluate for the event, as for a process end.
        const bool evaluate = ctx.init(ctx.classifiedEvent());
        // Runs even when init() returned false: a process end still has to remove the marks of its
        // process, which the mark test checks.
        ctx.ruleContext().init(ctx.classifiedEvent());
        return evaluate;
    }

    vqtest::RecordingReporter reporter{Debug};
    // Tests move this clock with advance(), so the ten minutes between two reset reports pass
    // without waiting.
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks{1'000'000'000})};
    rules::ConditionTable conditions;
};

// Two events of one process ask for both conditions. The cacheable one is evaluated once and the
// uncacheable one twice, while the answers stay the same.
TEST_F(EvaluationCtxTest, PerProcessCacheKeepsCacheableResultsAcrossEvents)
{
    auto ctx = makeContext(200);
    auto process = makeProcess(7);
    FileRenameEvent first(process, kCtxTestTime);
    FileRenameEvent second(process, kCtxTestTime);

    ASSERT_TRUE(start(*ctx, first));
    ASSERT_TRUE(ctx->selectProcess(&first.process));
    EXPECT_EQ(ctx->evaluateCached(*ctx, 0), (ConditionResult{ConditionValue::True, true}));
    EXPECT_EQ(ctx->evaluateCached(*ctx, 1), (ConditionResult{ConditionValue::False, false}));

    ASSERT_TRUE(start(*ctx, second));
    ASSERT_TRUE(ctx->selectProcess(&second.process));
    EXPECT_EQ(ctx->evaluateCached(*ctx, 0), (ConditionResult{ConditionValue::True, true}));
    EXPECT_EQ(ctx->evaluateCached(*ctx, 1), (ConditionResult{ConditionValue::False, false}));

    EXPECT_EQ(cacheable().calls, 1);
    EXPECT_EQ(uncacheable().calls, 2);
    // Counts processes, not results or events, so the two events leave one entry.
    EXPECT_EQ(ctx->processCache().processCount(), 1u);
}

// Three events with two requests each make six requests but three evaluations: the second request
// is answered within the event, and nothing carries over to the next.
TEST_F(EvaluationCtxTest, BoundZeroStoresNothingAndNeverLogs)
{
    auto ctx = makeContext(0);
    for (std::int64_t key = 1; key <= 3; ++key)
    {
        FileRenameEvent event(makeProcess(key), kCtxTestTime);
        ASSERT_TRUE(start(*ctx, event));
        ASSERT_TRUE(ctx->selectProcess(&event.process));
        ctx->evaluateCached(*ctx, 0);
        ctx->evaluateCached(*ctx, 0);  // the per-event cache still answers within one event
    }
    EXPECT_EQ(cacheable().calls, 3);
    EXPECT_EQ(ctx->processCache().processCount(), 0u);
    EXPECT_TRUE(reporter.lines().empty());
}

TEST_F(EvaluationCtxTest, OverfullCacheIsEmptiedAndLoggedAtMostEveryTenMinutes)
{
    auto ctx = makeContext(200);
    std::int64_t nextKey = 1;
    // Each round uses a new key, so each event adds one process to the cache. The event is gone
    // after its round, yet its entry still counts.
    auto fill = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
        {
            FileRenameEvent event(makeProcess(nextKey++), kCtxTestTime);
            start(*ctx, event);
            ctx->selectProcess(&event.process);
            ctx->evaluateCached(*ctx, 0);
        }
    };
    // Counts just the reset messages, so that other log lines do not disturb the comparison.
    auto resetLines = [&] {
        std::size_t n = 0;
        for (const auto& [level, text] : reporter.lines())
            n += text.find("was reset") != std::string::npos ? 1 : 0;
        return n;
    };

    fill(200);
    // Exactly 200 processes are within the bound of 200; the cache has to exceed it before it is
    // emptied.
    EXPECT_EQ(ctx->processCache().processCount(), 200u);
    EXPECT_EQ(resetLines(), 0u);
    fill(1);  // 201 processes now; the next event empties the cache
    FileRenameEvent trigger(makeProcess(nextKey++), kCtxTestTime);
    // The size is checked when an event starts, before anything is stored for it. As this event
    // evaluates nothing, the count stays at 0.
    start(*ctx, trigger);
    EXPECT_EQ(ctx->processCache().processCount(), 0u);
    ASSERT_EQ(resetLines(), 1u);
    EXPECT_TRUE(reporter.contains("ProcessConditionsCache (sized 201) was reset"));

    // The reset above was logged now; the next report waits for ten minutes to have passed.
    time.advance(utils::Ticks{600 * utils::kTicksPerSecond});
    // Starting from an empty cache, 201 events bring it to 201. The start of the 202nd empties it
    // and that event stores one entry, hence the count of 1 below.
    fill(202);
    EXPECT_EQ(ctx->processCache().processCount(), 201u - 200u);  // emptied once while filling
    // Exactly 600 seconds are not enough; the cache was emptied again, but without a second
    // message.
    EXPECT_EQ(resetLines(), 1u);

    time.advance(utils::Ticks{1});
    // One entry is left from before, so 200 events reach 201 and the start of the 201st empties
    // the cache. With one more tick past the ten minutes, this reset is logged.
    fill(201);
    EXPECT_EQ(resetLines(), 2u);
}

// Results kept for a process describe its old image, so an event with code 40 must drop them
// although the process and its key remain.
TEST_F(EvaluationCtxTest, AProcessEventForgetsItsProcessEvenWhenTheImageIsReplaced)
{
    auto ctx = makeContext(200);
    auto process = makeProcess(9);
    FileRenameEvent first(process, kCtxTestTime);
    start(*ctx, first);
    ctx->selectProcess(&first.process);
    ctx->evaluateCached(*ctx, 0);
    ASSERT_EQ(ctx->processCache().processCount(), 1u);

    ProcessEvent exec(process, kCtxTestTime);
    exec.type = 40;
    // A replaced image is still evaluated, unlike the process end at the bottom of this test.
    EXPECT_TRUE(start(*ctx, exec));
    EXPECT_EQ(ctx->processState(), rules::EventAffectProcessState::State::ImageReplaced);
    EXPECT_EQ(ctx->processCache().processCount(), 0u);

    ProcessEvent end(process, kCtxTestTime);
    end.type = 2;
    EXPECT_FALSE(start(*ctx, end));  // nothing is evaluated for a process end
}

TEST_F(EvaluationCtxTest, OpenProcessExaminesTheOpenedProcessAtLevelZero)
{
    auto ctx = makeContext(200);
    auto opener = makeProcess(1);
    auto target = makeProcess(2, makeProcess(3));
    OpenProcessEvent event(opener, kCtxTestTime);
    event.targetProcess = target;
    ASSERT_TRUE(start(*ctx, event));
    // The opener is passed in, but for this operation the context turns to the process being
    // opened.
    ASSERT_TRUE(ctx->selectOperationProcess(&event.process));
    EXPECT_EQ(ctx->currentProcess(), target.get());
    // Level 0 sets the opened process apart from the event's own process, which is at level 1.
    EXPECT_EQ(ctx->chainLevel(), 0);
    EXPECT_FALSE(ctx->hasProcessLevel());
    // The opened process and its parent; the opener does not count.
    EXPECT_EQ(ctx->remainingProcesses(), 2u);
    EXPECT_EQ(ctx->depth(), 0u);
    EXPECT_EQ(ctx->operationType(), EOperationType::OpenProcess);
}

// The operation is ProcessStart after init(), with hasOperation() false. Selecting the operation
// process turns it into CreateProcess, the value that the name "createprocess" stands for, until
// it is restored.
TEST_F(EvaluationCtxTest, ProcessStartReadsAsCreateProcessUntilRestored)
{
    auto ctx = makeContext(200);
    ProcessEvent event(makeProcess(4), kCtxTestTime);
    event.type = 1;
    ASSERT_TRUE(start(*ctx, event));
    EXPECT_EQ(ctx->operationType(), EOperationType::ProcessStart);
    EXPECT_FALSE(ctx->hasOperation());
    ASSERT_TRUE(ctx->selectOperationProcess(&event.process));
    EXPECT_EQ(ctx->operationType(), EOperationType::CreateProcess);
    EXPECT_TRUE(ctx->hasOperation());
    EXPECT_EQ(ctx->chainLevel(), 1);
    // Puts the classified value back, so that later steps of the same event see ProcessStart
    // again.
    ctx->restoreOperationType();
    EXPECT_EQ(ctx->operationType(), EOperationType::ProcessStart);
}

TEST_F(EvaluationCtxTest, AncestorWalkCountsStepsAndSkipsSameExecutableWhenUnique)
{
    auto ctx = makeContext(200);
    // top (key 1, other image) <- a (2) <- b (3) <- c (4), a b c run one image
    auto top = makeProcess(1, nullptr, 0xBB);
    auto a = makeProcess(2, top, 0xAA);
    auto b = makeProcess(3, a, 0xAA);
    auto c = makeProcess(4, b, 0xAA);
    FileRenameEvent event(c, kCtxTestTime);
    start(*ctx, event);

    ASSERT_TRUE(ctx->selectProcess(&event.process));
    // The current process is included: c, b, a and top.
    EXPECT_EQ(ctx->remainingProcesses(), 4u);
    // With true, ancestors running the same image are passed over: from c the walk skips b and a
    // and stops at top. The skipped ones add nothing to the depth, so it is one step and chain
    // level 2.
    auto step = ctx->selectNextAncestor(true);
    EXPECT_TRUE(step.found);
    EXPECT_EQ(step.depth, 1u);
    EXPECT_EQ(ctx->currentProcess(), top.get());
    EXPECT_EQ(ctx->remainingProcesses(), 1u);
    EXPECT_EQ(ctx->chainLevel(), 2);

    // Starts again from the event's process, not from top where the walk had stopped, and gives
    // the direct parent even though it runs the same image.
    ASSERT_TRUE(ctx->selectParent(&event.process));
    EXPECT_EQ(ctx->currentProcess(), b.get());
    EXPECT_EQ(ctx->depth(), 1u);
    // With false the walk takes the next parent whatever its image: from b to a, depth 2, with a
    // and top remaining.
    step = ctx->selectNextAncestor(false);
    EXPECT_TRUE(step.found);
    EXPECT_EQ(step.depth, 2u);
    EXPECT_EQ(ctx->currentProcess(), a.get());
    EXPECT_EQ(ctx->remainingProcesses(), 2u);
}

TEST_F(EvaluationCtxTest, UniqueAncestorOverOneImageEndsAtTheTopWithOneDepthStep)
{
    auto ctx = makeContext(200);
    auto top = makeProcess(1, nullptr, 0xAA);
    auto middle = makeProcess(2, top, 0xAA);
    auto bottom = makeProcess(3, middle, 0xAA);
    FileRenameEvent event(bottom, kCtxTestTime);
    start(*ctx, event);
    ASSERT_TRUE(ctx->selectProcess(&event.process));
    const auto step = ctx->selectNextAncestor(true);
    // No ancestor has another image, so the walk runs off the top: nothing is current and nothing
    // remains. The attempt still counts as one depth step.
    EXPECT_FALSE(step.found);
    EXPECT_EQ(step.depth, 1u);
    EXPECT_EQ(ctx->currentProcess(), nullptr);
    EXPECT_EQ(ctx->remainingProcesses(), 0u);
}

TEST_F(EvaluationCtxTest, PerEventCachesServeTheEventsProcessAndDeepAncestorsOnly)
{
    // With bound 0 the per-process cache cannot answer, so the counts below show the per-event
    // caches alone.
    auto ctx = makeContext(0);
    std::shared_ptr<ProcessInfo> chain;
    // Built from the top down: key 10 has no parent, and each new process takes the previous one
    // as its parent.
    for (std::int64_t key = 10; key >= 1; --key)
        chain = makeProcess(key, chain);  // key 1 at the bottom
    FileRenameEvent event(chain, kCtxTestTime);
    start(*ctx, event);

    // The event's own process at level 1: once per event.
    ctx->selectProcess(&event.process);
    ctx->evaluate(*ctx, 0);
    ctx->evaluate(*ctx, 0);
    EXPECT_EQ(cacheable().calls, 1);

    // The parent at level 2 is not the event's process: no level cache.
    ctx->selectParent(&event.process);
    ctx->evaluate(*ctx, 0);
    ctx->evaluate(*ctx, 0);
    // One evaluation from level 1 plus two at level 2, as neither request there is answered from a
    // cache.
    EXPECT_EQ(cacheable().calls, 3);

    // Level 4 and up: cached per level, whatever the process.
    ctx->selectParent(&event.process);
    ctx->selectNextAncestor(false);
    ctx->selectNextAncestor(false);  // level 4
    ASSERT_EQ(ctx->chainLevel(), 4);
    ctx->evaluate(*ctx, 0);
    ctx->evaluate(*ctx, 0);
    // Two requests at level 4 add a single evaluation, from 3 to 4.
    EXPECT_EQ(cacheable().calls, 4);
    ctx->evaluate(*ctx, 1);
    ctx->evaluate(*ctx, 1);
    EXPECT_EQ(uncacheable().calls, 2);  // an uncacheable result is never kept

    // Turned off, every call evaluates.
    ctx->setPerEventCaching(false);
    ctx->evaluate(*ctx, 0);
    // The result for level 4 was already kept, yet switching caching off forces a fifth
    // evaluation.
    EXPECT_EQ(cacheable().calls, 5);
    ctx->setPerEventCaching(true);

    // The next event starts empty.
    FileRenameEvent next(chain, kCtxTestTime);
    start(*ctx, next);
    ctx->selectProcess(&next.process);
    ctx->evaluate(*ctx, 0);
    // Same process and same level as at the beginning, but start() has emptied the per-event
    // results.
    EXPECT_EQ(cacheable().calls, 6);
    EXPECT_EQ(ctx->conditionName(0), u"counting value");
}

TEST_F(EvaluationCtxTest, MarksReportAFirstTimeOncePerImage)
{
    auto ctx = makeContext(200);
    auto process = makeProcess(5);
    FileRenameEvent event(process, kCtxTestTime);
    start(*ctx, event);
    // Marks are looked up under the rule set here, so a rule has to be set before the first mark.
    ctx->ruleContext().setRule({{}, 17});

    // Without a process there is nothing to mark, and no first time is reported.
    EXPECT_EQ(ctx->markProcess(1, nullptr).first, false);
    auto mark = ctx->markProcess(1, &event.process);
    EXPECT_TRUE(mark.first);
    EXPECT_EQ(mark.word, 1u);
    // Bits are added to the word already kept. Bit 40 is new, but bit 0 was there, so this is not
    // a first time; the word becomes 1 plus bit 40.
    mark = ctx->markProcess(1 | (1ull << 40), &event.process);
    EXPECT_FALSE(mark.first);
    EXPECT_EQ(mark.word, 1u | (1ull << 40));
    EXPECT_FALSE(ctx->markProcess(1, &event.process).first);

    // Targets keep their own marks.
    ctx->ruleContext().setTarget(true);
    EXPECT_TRUE(ctx->markProcess(1, &event.process).first);
    // Switches back, so that the following checks read the process marks and not the target marks.
    ctx->ruleContext().setTarget(false);

    ProcessEvent exec(process, kCtxTestTime);
    exec.type = 40;
    start(*ctx, exec);
    EXPECT_EQ(ctx->ruleContext().markOf(5), 0u);  // bit 0 and bits above 31 are gone
    EXPECT_TRUE(ctx->markProcess(1 | 2, &event.process).first);

    ProcessEvent end(process, kCtxTestTime);
    end.type = 2;
    start(*ctx, end);
    // A process end clears the whole word, so marking with 2 counts as a first time again.
    EXPECT_EQ(ctx->ruleContext().markOf(5), 0u);
    EXPECT_TRUE(ctx->markProcess(2, &event.process).first);

    // Keeps only the bits present in the given mask; a mask of 0 clears the word.
    ctx->ruleContext().andMark(5, 0);
    EXPECT_EQ(ctx->ruleContext().markOf(5), 0u);
}

}  // namespace

namespace
{

TEST(EvaluationCtxSettingTest, ProcessCacheBoundFromTheSettings)
{
    struct Case
    {
        std::string ini;
        std::uint64_t bound;
    };
    // A missing setting gives 200 and 0 is accepted as it stands. A negative value falls back to
    // 200 instead of turning into a huge unsigned bound.
    const Case cases[] = {
        {"", 200},
        {"[Common]\nMaxProcessesInRuleEngineCache=0\n", 0},
        {"[Common]\nMaxProcessesInRuleEngineCache=5000\n", 5000},
        {"[Common]\nMaxProcessesInRuleEngineCache=-3\n", 200},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ini);
        vqtest::TempDir dir("vq-evalctx");
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the configuration reads it.
        std::ofstream(dir.path() / "VqServer.ini") << c.ini;
        vqtest::RecordingReporter log;
        const utils::ConfigurationManager configuration(log, dir.path() / "VqServer.ini",
                                                        utils::ConfigurationManager::Role::Server);
        EXPECT_EQ(rules::CachedConditionEvaluationCtx::maxProcessesSetting(configuration), c.bound);
    }
}

// Makes each cache allocate at least once and then looks for its type name in the allocation
// snapshot. Only the presence of the names is checked, not the amounts.
TEST_F(EvaluationCtxTest, CacheMemoryIsCountedUnderTheCacheTypes)
{
    {
        auto ctx = makeContext(200);
        for (std::int64_t key = 1; key <= 300; ++key)
        {
            // Five processes in a chain, with keys that do not repeat between rounds because the
            // loop ends at 300.
            auto process = makeProcess(
                key,
                makeProcess(1000 + key, makeProcess(2000 + key, makeProcess(3000 + key, makeProcess(4000 + key)))));
            FileRenameEvent event(process, kCtxTestTime);
            start(*ctx, event);
            // A different rule for each event, so that marks are stored under many rules.
            ctx->ruleContext().setRule({{}, static_cast<std::int32_t>(key)});
            ctx->markProcess(1, &event.process);
            ctx->selectProcess(&event.process);
            ctx->evaluateCached(*ctx, 0);
            // Four steps lead from level 1 to level 5, deep enough for the per-level results,
            // which begin at level 4. The evaluation after the loop therefore fills that cache.
            for (int i = 0; i < 4; ++i)
                ctx->selectNextAncestor(false);
            ctx->evaluate(*ctx, 0);
        }
    }
    // Brings this thread's pending counts into the totals before the snapshot is taken; the
    // context is already destroyed at this point.
    vqalloc::track::AllocationCounter::flushThreadPending();
    std::vector<std::string> names;
    for (const auto& [name, value] : vqalloc::track::AllocationCounter::snapshot())
        names.push_back(name);
    for (const char* expected : {"rules::CachedConditionEvaluationCtx", "rules::AncestorEvaluations",
                                 "rules::ProcessConditionsCache", "rules::RuleEvaluationCtx"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
}

}  // namespace
