#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace platform
{

// The performance trace provider "KORVAN_VQ_SERVER": instrumented code tests the enable bit of its event's
// group before writing, so events cost nothing unless a trace session asked for them. On this platform a
// session is whoever calls traceEnableCallback; written events go to the installed sink, by default nowhere.

struct TraceEventDescriptor
{
    std::uint16_t id = 0;
    std::uint8_t version = 0;
    std::uint8_t channel = 0;
    std::uint8_t level = 0;
    std::uint8_t opcode = 0;  // 0 Info, 1 Start, 2 Stop
    std::uint16_t task = 0;
    std::uint64_t keyword = 0;
};

// A payload field: UInt32, UInt64, AnsiString or UnicodeString.
using TraceField = std::variant<std::uint32_t, std::uint64_t, std::string, std::u16string>;

inline constexpr const char* TraceProviderName = "KORVAN_VQ_SERVER";
inline constexpr const char* TraceProviderGuid = "34F354CD-AE54-4CF8-82D4-9076F95C2EDC";

inline constexpr std::size_t TraceGroupCount = 4;
// Keywords of the groups, in enable-bit order: GeneralInfo, MySqlWriter, JGQuery, HttpREST.
inline constexpr std::array<std::uint64_t, TraceGroupCount> TraceGroupKeywords = {0x100000000000ULL, 0x400000000000ULL,
                                                                                  0x200000000000ULL, 0x800000000000ULL};

struct TraceEnableState
{
    std::atomic<std::uint64_t> registrationHandle{0};
    std::uint64_t logger = 0;
    std::uint64_t matchAnyKeyword = 0;
    std::uint64_t matchAllKeyword = 0;
    std::uint32_t flags = 0;
    std::uint32_t isEnabled = 0;
    std::uint8_t level = 0;
    std::uint16_t enableBitCount = TraceGroupCount;
    std::atomic<std::uint32_t> enableBits{0};
    std::array<std::uint64_t, TraceGroupCount> groupKeywords = TraceGroupKeywords;
    std::array<std::uint8_t, TraceGroupCount> groupLevels = {0, 0, 0, 0};
};

// Where written events go.
class ITraceSink
{
public:
    virtual ~ITraceSink() = default;
    virtual void write(const TraceEventDescriptor& descriptor, const std::vector<TraceField>& fields) = 0;
};

// Keeps every written event, for tests.
class RecordingTraceSink : public ITraceSink
{
public:
    struct Event
    {
        TraceEventDescriptor descriptor;
        std::vector<TraceField> fields;
    };
    void write(const TraceEventDescriptor& descriptor, const std::vector<TraceField>& fields) override;
    std::vector<Event> events() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
};

TraceEnableState& traceEnableState();

// 0 on success; a second registration keeps the first.
std::uint32_t registerTraceProvider();
// Harmless when not registered.
void unregisterTraceProvider();

class TraceProviderGuard
{
public:
    TraceProviderGuard() { registerTraceProvider(); }
    ~TraceProviderGuard() { unregisterTraceProvider(); }
    TraceProviderGuard(const TraceProviderGuard&) = delete;
    TraceProviderGuard& operator=(const TraceProviderGuard&) = delete;
};

// A session's enable (1) or disable (0) request; other control codes change nothing.
void traceEnableCallback(const void* sourceId, std::uint32_t controlCode, std::uint8_t level,
                         std::uint64_t matchAnyKeyword, std::uint64_t matchAllKeyword, const void* filterData,
                         void* context);

// The enable bit of the group whose keyword the event carries.
bool isTraceEventEnabled(const TraceEventDescriptor& descriptor);
// Writes when registered and the event's group is enabled.
void writeTraceEvent(const TraceEventDescriptor& descriptor, const std::vector<TraceField>& fields = {});

// Installs the sink written events go to (null: nowhere); returns the previous one.
ITraceSink* setTraceSink(ITraceSink* sink);

}  // namespace platform
