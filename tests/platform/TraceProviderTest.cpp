/*
 * Checks how a trace session's level and keywords turn into one enable bit per event group, and
 * when an event reaches the sink. An enable call computes the bits, and a write then passes only
 * if the provider is registered and the event's group is enabled. The bits, the registration and
 * the sink are process-wide, so the fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include "platform/TraceProvider.h"

namespace
{
class TraceProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Control code 0 disables, and a null last argument means the process-wide state, so
        // nothing enabled by an earlier test carries over.
        platform::traceEnableCallback(nullptr, 0, 0, 0, 0, nullptr, nullptr);
        platform::unregisterTraceProvider();
        previous = platform::setTraceSink(&sink);
    }
    void TearDown() override
    {
        // The sink is a member of the fixture and dies with it, so the process must stop pointing
        // at it first.
        platform::setTraceSink(previous);
        platform::traceEnableCallback(nullptr, 0, 0, 0, 0, nullptr, nullptr);
        platform::unregisterTraceProvider();
    }

    platform::RecordingTraceSink sink;
    platform::ITraceSink* previous = nullptr;
};

TEST_F(TraceProviderTest, SessionKeywordsSelectTheGroups)
{
    struct Case
    {
        std::uint8_t level;
        std::uint64_t matchAny;
        std::uint64_t matchAll;
        std::uint32_t bits;
    } cases[] = {
        {0, 0x800000000000ULL, 0, 0b1000},
        {0, 0x100000000000ULL | 0x200000000000ULL, 0, 0b0101},
        {0, 0xF00000000000ULL, 0, 0b1111},
        {0, ~0ULL, 0, 0b1111},
        {0, 0, 0, 0},
        {0, ~0ULL, 0x400000000000ULL, 0b0010},
        {0, ~0ULL, 0x400000000000ULL | 0x800000000000ULL, 0},
        {5, ~0ULL, 0, 0b1111},  // every group has level 0
    };
    // A group needs at least one matchAny bit and all the matchAll bits. In the sixth row matchAny
    // takes everything but matchAll leaves only the group with 0x400000000000, giving 0b0010; the
    // seventh asks for two keywords that no group has together, giving 0.
    for (const auto& c : cases)
    {
        platform::traceEnableCallback(nullptr, 1, c.level, c.matchAny, c.matchAll, nullptr, nullptr);
        EXPECT_EQ(platform::traceEnableState().enableBits.load(), c.bits)
            << std::hex << c.matchAny << " " << c.matchAll;
        EXPECT_EQ(platform::traceEnableState().isEnabled, 1u);
    }
    // The last row left 0b1111 in place, which code 2 must not clear.
    platform::traceEnableCallback(nullptr, 2, 0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(platform::traceEnableState().enableBits.load(), 0b1111u) << "other control codes change nothing";
    platform::traceEnableCallback(nullptr, 0, 0, 0, 0, nullptr, nullptr);
    EXPECT_EQ(platform::traceEnableState().enableBits.load(), 0u);
    EXPECT_EQ(platform::traceEnableState().isEnabled, 0u);
    EXPECT_EQ(platform::traceEnableState().matchAnyKeyword, 0u);
}

TEST_F(TraceProviderTest, GroupLevelsExcludeLowerSessionLevels)
{
    platform::TraceEnableState state;
    state.groupLevels = {0, 4, 0, 2};
    platform::traceEnableCallback(nullptr, 1, 3, ~0ULL, 0, nullptr, &state);
    // Group 1 has level 4, above the session's 3, so bit 1 drops out; levels 0, 0 and 2 pass,
    // which gives 0b1101.
    EXPECT_EQ(state.enableBits.load(), 0b1101u);
    platform::traceEnableCallback(nullptr, 1, 0, ~0ULL, 0, nullptr, &state);
    EXPECT_EQ(state.enableBits.load(), 0b1111u) << "session level 0 takes every level";
}

TEST_F(TraceProviderTest, EventsAreWrittenOnlyWhenRegisteredAndEnabled)
{
    platform::TraceEventDescriptor web;
    web.id = 1047;
    web.task = 874;
    web.opcode = 1;
    web.keyword = 0x800000000000ULL;
    platform::TraceEventDescriptor general = web;
    general.keyword = 0x100000000000ULL;

    // The session is enabled once, before registration, and this has to hold through the later
    // registering and unregistering, since it is not repeated.
    platform::traceEnableCallback(nullptr, 1, 0, 0x800000000000ULL, 0, nullptr, nullptr);
    platform::writeTraceEvent(web);
    EXPECT_TRUE(sink.events().empty()) << "not registered";

    EXPECT_EQ(platform::registerTraceProvider(), 0u);
    const auto handle = platform::traceEnableState().registrationHandle.load();
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(platform::registerTraceProvider(), 0u);
    EXPECT_EQ(platform::traceEnableState().registrationHandle.load(), handle) << "the first registration stays";

    platform::writeTraceEvent(web, {std::string("GET"), std::uint32_t{7}});
    // This event has another group's keyword, which the session did not select, so only the event
    // before it arrives.
    platform::writeTraceEvent(general);
    auto events = sink.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].descriptor.id, 1047);
    ASSERT_EQ(events[0].fields.size(), 2u);
    EXPECT_EQ(std::get<std::string>(events[0].fields[0]), "GET");

    platform::unregisterTraceProvider();
    // A second unregistering must do no harm.
    platform::unregisterTraceProvider();
    platform::writeTraceEvent(web);
    EXPECT_EQ(sink.events().size(), 1u);
    {
        // The guard registers for the length of the scope, so the write inside arrives and the
        // handle is 0 again afterwards.
        platform::TraceProviderGuard guard;
        platform::writeTraceEvent(web);
    }
    EXPECT_EQ(sink.events().size(), 2u);
    EXPECT_EQ(platform::traceEnableState().registrationHandle.load(), 0u);
}

}  // namespace
