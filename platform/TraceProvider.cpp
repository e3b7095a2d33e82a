/*
 * Decides which trace events are written and hands those that pass to the installed sink. A
 * session request is worked out once into one bit per group, so the test before each event is a
 * single atomic load and a mask. Writing also needs a registration and a sink; these three are
 * separate process-wide settings that may be made in any order.
 */
#include "platform/TraceProvider.h"

namespace platform
{

namespace
{
std::atomic<ITraceSink*> g_sink{nullptr};
std::mutex g_registrationMutex;
std::atomic<std::uint64_t> g_nextHandle{1};

int groupOf(std::uint64_t keyword)
{
    // The lowest index wins when a keyword carries the bits of several groups; -1 means no group,
    // and such an event is never enabled.
    for (std::size_t i = 0; i < TraceGroupCount; ++i)
        if (keyword & TraceGroupKeywords[i])
            return static_cast<int>(i);
    return -1;
}
}  // namespace

void RecordingTraceSink::write(const TraceEventDescriptor& descriptor, const std::vector<TraceField>& fields)
{
    std::lock_guard lock(m_mutex);
    m_events.push_back({descriptor, fields});
}

std::vector<RecordingTraceSink::Event> RecordingTraceSink::events() const
{
    std::lock_guard lock(m_mutex);
    return m_events;
}

void RecordingTraceSink::clear()
{
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

TraceEnableState& traceEnableState()
{
    static TraceEnableState state;
    return state;
}

std::uint32_t registerTraceProvider()
{
    std::lock_guard lock(g_registrationMutex);
    auto& state = traceEnableState();
    // The lock makes this test and the store below one step. Handles count up from 1, as 0 stands
    // for unregistered.
    if (state.registrationHandle.load() != 0)
        return 0;
    state.registrationHandle.store(g_nextHandle.fetch_add(1));
    return 0;
}

void unregisterTraceProvider()
{
    std::lock_guard lock(g_registrationMutex);
    traceEnableState().registrationHandle.store(0);
}

void traceEnableCallback(const void*, std::uint32_t controlCode, std::uint8_t level, std::uint64_t matchAnyKeyword,
                         std::uint64_t matchAllKeyword, const void*, void* context)
{
    // A context directs the request to the caller's own state; the bits that isTraceEventEnabled
    // reads then stay as they were.
    auto& state = context ? *static_cast<TraceEnableState*>(context) : traceEnableState();
    if (controlCode == 0)
    {
        state.level = 0;
        state.flags = 0;
        state.matchAnyKeyword = 0;
        state.matchAllKeyword = 0;
        state.isEnabled = 0;
        state.enableBits.store(0);
        return;
    }
    if (controlCode != 1)
        return;
    state.level = level;
    state.matchAnyKeyword = matchAnyKeyword;
    state.matchAllKeyword = matchAllKeyword;
    state.isEnabled = 1;
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < state.enableBitCount && i < TraceGroupCount; ++i)
    {
        const std::uint64_t keyword = state.groupKeywords[i];
        // Level 0 sets no limit. Otherwise a group is left out when its own level is higher, as 4
        // is for a session at 3.
        const bool levelExcludes = level != 0 && level < state.groupLevels[i];
        // A group needs one bit of the any mask and all bits of the all mask. With any
        // 0x300000000000 and all 0, groups 0 and 2 pass and bits becomes 5.
        const bool keywordExcludes =
            keyword != 0 && ((keyword & matchAnyKeyword) == 0 || (keyword & matchAllKeyword) != matchAllKeyword);
        if (!levelExcludes && !keywordExcludes)
            bits |= 1u << i;
    }
    state.enableBits.store(bits);
}

bool isTraceEventEnabled(const TraceEventDescriptor& descriptor)
{
    const int group = groupOf(descriptor.keyword);
    return group >= 0 && (traceEnableState().enableBits.load(std::memory_order_relaxed) & (1u << group)) != 0;
}

void writeTraceEvent(const TraceEventDescriptor& descriptor, const std::vector<TraceField>& fields)
{
    if (!isTraceEventEnabled(descriptor) || traceEnableState().registrationHandle.load() == 0)
        return;
    if (auto* sink = g_sink.load())
        sink->write(descriptor, fields);
}

ITraceSink* setTraceSink(ITraceSink* sink)
{
    // The sink is not owned. A write that loaded the previous one may still be running in it, so
    // that sink must outlive such writes.
    return g_sink.exchange(sink);
}

}  // namespace platform
