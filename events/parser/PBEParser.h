#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "events/ingestion/IQueuedBundleParser.h"
#include "events/parser/IRecordContext.h"
#include "events/parser/ParserBase.h"
#include "events/schema/BundleDecodeLimits.h"
#include "events/schema/FileIoDeliveries.h"

namespace bundle
{
class BundleDecoder;
class PathTable;
class PrefixedPathCache;
class StringTable;
}  // namespace bundle

namespace pbEvents
{
class Event;
class EventLog;
}  // namespace pbEvents

namespace utils
{
class ITimeSource;
}

namespace events
{

class IEventsConsumer;
class RecordHandlerTable;

// Reads one agent bundle (a serialised pbEvents.EventLog) into events of the event model and hands
// them, one at a time, to a consumer. The pipeline walks a bundle twice: the first pass with mask
// kFirstPass, then, after clearBetweenPasses and setConsumer, the second with kSecondPass. Records
// give meaning to the ones after them (time, process, alarm), so the walk keeps that context; each
// record kind is handled by a free function of its family (RecordHandlers.h). A refused record is
// logged and skipped; only a time that cannot be converted fails the whole walk. One thread at a time.
class PBEParser : public ParserBase, public IRecordContext, public IQueuedBundleParser
{
public:
    static constexpr int kFirstPass = 1;
    static constexpr int kSecondPass = 2;

    // The versions of the agent's rule data that evaluated the bundle's events.
    struct EvaluatedWith
    {
        std::int32_t rulesVersion = 0;
        std::int32_t exclusionsVersion = 0;
        std::int32_t safeFlagsVersion = 0;
        std::int32_t modulesTagsVersion = 0;
    };

    // `consumer` may be null until setConsumer; `time` gives the stamp of records before the first
    // SetTimestampRecord and the monotonic clock that ages ended processes.
    PBEParser(IReporting& reporting, IEventsConsumer* consumer, int maxProcessDepth, utils::ITimeSource& time,
              bundle::BundleDecodeLimits limits = {});
    ~PBEParser() override;

    // Decodes the bundle unless a message is held already; false (logged) when it does not decode.
    bool parseBundle(std::string_view body);
    // parseBundle, then the string and path tables and the header fields; false only when decoding fails.
    bool prepareBundle(std::string_view body);
    // The decoded message, or nullptr.
    const pbEvents::EventLog* bundle() const noexcept;
    const std::optional<EvaluatedWith>& evaluatedWith() const noexcept { return m_evaluatedWith; }
    std::int32_t buildNumber() const noexcept override { return m_buildNumber; }

    void setConsumer(IEventsConsumer* consumer) noexcept { m_consumer = consumer; }
    // The decoder of scrambled AMSI script content, owned by whoever made it from the configured key
    // and outliving the parser; without one such content is refused.
    void setScriptContentDecoder(const bundle::AmsiContentDecoder* decoder) noexcept
    {
        m_scriptContentDecoder = decoder;
    }
    // How many times one FileIoReadWriteRecord may hand its event on (Server.MaxFileIoDeliveriesPerRecord).
    void setFileIoDeliveryLimit(std::uint32_t limit) noexcept { m_fileIoDeliveryLimit = limit; }
    // Forgets the processes by unique identifier and the current process key.
    void clearUniqueIdentifierTable();
    // What the pipeline clears after the first pass: both process tables, the unique-identifier
    // table and the current process key. Time and alarm UUID carry over.
    void clearBetweenPasses();

    // Walks the records whose pass mask meets `passMask`; false when a record failed the bundle.
    bool processRecords(int passMask);

    // Drops the decoded message and the tables; the context and the processes stay.
    void releaseBundle() override;

    // The record kinds' names as diagnostics print them ("Unknown" outside 1..89).
    static std::string_view recordTypeName(int recordType) noexcept;
    // The passes (kFirstPass | kSecondPass) a record kind is dispatched in.
    static int passMaskOf(int recordType) noexcept;
    // Every family's handlers, registered once.
    static const RecordHandlerTable& handlers();

    // IRecordContext
    IReporting& reporting() override { return m_reporting; }
    const std::u16string& stringById(std::uint32_t id) const override;
    bool resolvePath(std::uint32_t id, PrefixedPath& path) const override;
    std::shared_ptr<ProcessInfo> findProcess(std::uint32_t pid, std::int64_t uniqueIdentifier) override;
    std::shared_ptr<ProcessInfo> currentProcess() override;
    std::optional<utils::TimePoint> toTimePoint(const pbEvents::SetTimestampRecord& record) override;
    utils::TimePoint toTimePointOrZero(const pbEvents::SetTimestampRecord& record) override;
    utils::UniqueModuleIdentifier
    toUniqueModuleIdentifier(const pbEvents::UniqueModuleIdentifier& identity) const override;
    TriggeredRuleInfo toRuleActionInfo(const pbEvents::AlarmTriggeredEventRecord& record,
                                       std::optional<boost::uuids::uuid>& alarmUuid) const override;
    std::optional<IncidentGrouping> toActionParameter(const pbEvents::ReportIncidentRecord& record) const override;
    const bundle::AmsiContentDecoder* scriptContentDecoder() const override { return m_scriptContentDecoder; }
    bool reportRecordError(std::string_view message) override;
    bool reportRecordError(std::string_view format, std::int64_t first) override;
    bool reportRecordError(std::string_view format, std::int64_t first, std::int64_t second) override;
    utils::TimePoint currentTimestamp() const override { return m_currentTimestamp; }
    const boost::uuids::uuid& currentAlarmUuid() const override { return m_currentAlarmUuid; }
    boost::uuids::uuid takeAlarmUuid() override { return std::exchange(m_currentAlarmUuid, boost::uuids::uuid{}); }
    std::optional<std::uint32_t> operatingSystemFamily() const override { return m_operatingSystemFamily; }
    void setOperatingSystemFamily(std::uint32_t family) override { m_operatingSystemFamily = family; }
    bool useUniqueIdentifier() const override { return m_useUniqueIdentifier; }
    int currentRecordType() const override { return m_currentRecordType; }
    bool consume(BaseEvent& event) override;
    ProcessInfoBuilder& processBuilder() override { return *this; }
    std::shared_ptr<ProcessInfo> processByUniqueIdentifier(std::int64_t uniqueIdentifier) const override;
    void addUniqueIdentifierProcess(const std::shared_ptr<ProcessInfo>& process) override;
    std::shared_ptr<ProcessInfo> lookupKnownProcess(std::uint32_t pid) override;
    void registerRunningProcess(std::shared_ptr<ProcessInfo> process) override;
    void retireRunningProcess(const std::shared_ptr<ProcessInfo>& process) override;
    std::uint32_t currentPid() const override { return m_currentPid; }
    std::uint32_t fileIoDeliveryLimit() const override { return m_fileIoDeliveryLimit; }
    // The monotonic time (ns) the pid-keyed process tables age by while records are dispatched: read
    // the first time a walk needs it and again at the first need after every kRecordsPerClockReading
    // records. Ended processes live for minutes; a reading a few dozen records old ages them the same.
    std::int64_t recordClock();
    static constexpr int kRecordsPerClockReading = 64;

private:
    bool dispatchRecord(const pbEvents::Event& record);
    void applyTimestamp(const pbEvents::SetTimestampRecord& record);
    void applyProcessId(const pbEvents::Event& record);
    void applyAlarmUuid(const pbEvents::Event& record);
    void writeDiagnostics(std::string_view message);

    utils::ITimeSource& m_time;
    IEventsConsumer* m_consumer;
    const bundle::AmsiContentDecoder* m_scriptContentDecoder = nullptr;
    std::unique_ptr<bundle::BundleDecoder> m_decoder;
    std::unique_ptr<bundle::StringTable> m_strings;
    std::unique_ptr<bundle::PathTable> m_paths;
    // Records name the same paths over and over: each is resolved once per held message.
    std::unique_ptr<bundle::PrefixedPathCache> m_resolvedPaths;
    // The tables were built from the message the decoder holds.
    bool m_tablesBuilt = false;
    std::int32_t m_buildNumber = 0;
    std::optional<EvaluatedWith> m_evaluatedWith;
    bool m_useUniqueIdentifier = false;
    std::unordered_map<std::int64_t, std::shared_ptr<ProcessInfo>> m_byUniqueIdentifier;

    utils::TimePoint m_currentTimestamp;
    std::int64_t m_recordClockNs = 0;
    bool m_recordClockRead = false;
    int m_recordsSinceClockReading = 0;
    std::uint32_t m_currentPid = kNoPid;
    std::int64_t m_currentUniqueIdentifier = -1;
    int m_currentRecordType = 0;
    boost::uuids::uuid m_currentAlarmUuid{};
    std::uint32_t m_fileIoDeliveryLimit = bundle::FileIoDeliveries::kDefaultLimit;
    // Kept for the whole bundle: machine data is read in the first pass, the alarms in the second.
    std::optional<std::uint32_t> m_operatingSystemFamily;
};

}  // namespace events
