/*
 * Checks that a timing sample opened at the start of a handler method records one duration when
 * the method ends, by return or by exception. A small handler opens samples and moves a fake
 * steady clock forward, so durations are exact and no test sleeps. The samples report to a
 * recorder that keeps its entries for comparison or, when told to, throws. Other tests finish or
 * move samples by hand and call the handler from several threads.
 */
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/FakeTimeSource.h"
#include "web/handlers/HandlerCapabilityTelemetry.h"

namespace
{

class HandlerTimingRecorder : public web::IDurationRecorder
{
public:
    struct Entry
    {
        std::string category;
        std::string name;
        double seconds;
        std::int32_t outFields;
    };

    void addDurationSample(std::string_view category, std::string name, double seconds, std::int32_t outFields) override
    {
        // Handler calls from several threads end here at the same time. The tests read entries
        // without this mutex, so they may do so only after those threads are joined.
        std::lock_guard lock(mutex);
        // Checked before the entry is added, so a failing recorder keeps nothing.
        if (failing)
            throw std::runtime_error("telemetry is down");
        // The category arrives as a view, so it is copied into a string that can outlive the
        // caller's text.
        entries.push_back({std::string(category), std::move(name), seconds, outFields});
    }

    std::mutex mutex;
    std::vector<Entry> entries;
    bool failing = false;
};

// A handler as the REST handlers mix the capability in: every method opens its sample first.
class HandlerTimingSampleHandler : public web::HandlerCapabilityTelemetry
{
public:
    HandlerTimingSampleHandler(web::IDurationRecorder& recorder, vqtest::FakeTimeSource& time)
        : web::HandlerCapabilityTelemetry(recorder, time), m_time(time)
    {
    }

    int slowCall(std::chrono::milliseconds takes)
    {
        // The sample must be a named local: it measures until it is destroyed at the end of the
        // method. A discarded temporary would end at once and miss the time added below.
        auto sample = startTimingSample("SampleHandler::slowCall");
        m_time.advanceSteady(takes);
        return 200;
    }

    int failingCall()
    {
        auto sample = startTimingSample("SampleHandler::failingCall");
        m_time.advanceSteady(std::chrono::milliseconds(250));
        // The sample is destroyed while this exception unwinds the stack, so the 250 ms are still
        // recorded.
        throw std::runtime_error("database gone");
    }

private:
    // The same clock the base class measures with, kept here so that the methods can advance it.
    vqtest::FakeTimeSource& m_time;
};

TEST(HandlerTimingTest, EveryCallIsRecordedOnceWithItsDuration)
{
    HandlerTimingRecorder recorder;
    vqtest::FakeTimeSource time;
    HandlerTimingSampleHandler handler(recorder, time);

    EXPECT_EQ(handler.slowCall(std::chrono::milliseconds(1500)), 200);
    EXPECT_THROW(handler.failingCall(), std::runtime_error);

    ASSERT_EQ(recorder.entries.size(), 2u);
    EXPECT_EQ(recorder.entries[0].category, "BackEnd/Functions");
    EXPECT_EQ(recorder.entries[0].name, "SampleHandler::slowCall");
    // 1500 ms are reported as seconds, so 1.5. The failing call's 250 ms become 0.25 in the same
    // way.
    EXPECT_DOUBLE_EQ(recorder.entries[0].seconds, 1.5);
    // The handler passes no field count, so 11 is what startTimingSample uses by itself.
    EXPECT_EQ(recorder.entries[0].outFields, 11);
    EXPECT_EQ(recorder.entries[1].name, "SampleHandler::failingCall");
    EXPECT_DOUBLE_EQ(recorder.entries[1].seconds, 0.25);
}

TEST(HandlerTimingTest, FinishedOrMovedSamplesRecordNothingMore)
{
    HandlerTimingRecorder recorder;
    vqtest::FakeTimeSource time;
    {
        auto sample = web::HandlerCapabilityTelemetry::startTimingSample(recorder, time, "Other", "a", 3);
        time.advanceSteady(std::chrono::seconds(2));
        // Records the 2 seconds so far and makes the sample inactive. The 5 seconds added later,
        // the move and both destructors then add nothing.
        web::HandlerCapabilityTelemetry::finishTimingSample(sample);
        EXPECT_FALSE(sample.isActive());
        time.advanceSteady(std::chrono::seconds(5));
        auto moved = std::move(sample);
        EXPECT_FALSE(moved.isActive());
    }
    {
        auto first = web::HandlerCapabilityTelemetry::startTimingSample(recorder, time, "Other", "b", 3);
        // The move hands the running measurement over. Both objects are destroyed at the end of
        // the block, but only second still records, with the full second since the start.
        auto second = std::move(first);
        time.advanceSteady(std::chrono::seconds(1));
    }
    ASSERT_EQ(recorder.entries.size(), 2u);
    EXPECT_EQ(recorder.entries[0].name, "a");
    EXPECT_DOUBLE_EQ(recorder.entries[0].seconds, 2.0);
    EXPECT_EQ(recorder.entries[1].name, "b");
    EXPECT_DOUBLE_EQ(recorder.entries[1].seconds, 1.0);
}

TEST(HandlerTimingTest, AFailingRecorderDoesNotChangeTheCall)
{
    HandlerTimingRecorder recorder;
    recorder.failing = true;
    vqtest::FakeTimeSource time;
    HandlerTimingSampleHandler handler(recorder, time);
    // The recorder throws when the sample ends, yet the return value must come through unchanged.
    EXPECT_EQ(handler.slowCall(std::chrono::milliseconds(1)), 200);
    // The handler's own exception still reaches the caller, not the recorder's.
    EXPECT_THROW(
        {
            try
            {
                handler.failingCall();
            }
            catch (const std::runtime_error& e)
            {
                // Here the recorder fails while "database gone" is already unwinding. An exception
                // leaving a destructor at that point would end the process, so it has to be
                // swallowed inside the sample.
                EXPECT_STREQ(e.what(), "database gone");
                // Thrown again so that the surrounding EXPECT_THROW sees it too.
                throw;
            }
        },
        std::runtime_error);
}

TEST(HandlerTimingTest, ConcurrentCallsAddOneSampleEach)
{
    HandlerTimingRecorder recorder;
    vqtest::FakeTimeSource time;
    HandlerTimingSampleHandler handler(recorder, time);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 50; ++j)
                handler.slowCall(std::chrono::milliseconds(0));
        });
    for (auto& thread : threads)
        thread.join();
    // 8 threads with 50 calls each make 400 entries, so a lost or doubled sample would show up in
    // the count.
    ASSERT_EQ(recorder.entries.size(), 400u);
    for (const auto& entry : recorder.entries)
        EXPECT_EQ(entry.name, "SampleHandler::slowCall");
}

}  // namespace
