#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"

class IReporting;

namespace bundle
{
class AmsiContentDecoder;
}

namespace pbEvents
{
class AlarmTriggeredEventRecord;
class ReportIncidentRecord;
class SetTimestampRecord;
class UniqueModuleIdentifier;
}  // namespace pbEvents

namespace events
{
class BaseEvent;
class PrefixedPath;
class ProcessInfoBuilder;
struct IncidentGrouping;
struct ProcessInfo;
struct TriggeredRuleInfo;

// What a record handler may ask of the bundle parser while it walks a bundle: the bundle's string and
// path tables, the processes seen so far, the context set by earlier records, the shared conversions,
// the diagnostics line and the consumer of the events it builds. Handlers are free functions over this
// interface, so that each family of records lives in a file of its own.
class IRecordContext
{
public:
    virtual ~IRecordContext() = default;

    virtual IReporting& reporting() = 0;

    // 0 and ids past the table give an empty string, 0xFFFFFFFF gives "#ERR"; nothing is logged.
    virtual const std::u16string& stringById(std::uint32_t id) const = 0;
    // False for an unknown id or a chain that cannot be resolved; the path is then left as it was.
    virtual bool resolvePath(std::uint32_t id, PrefixedPath& path) const = 0;

    // The process of a pid (pid mode) or of a unique identifier (unique-identifier mode); empty, with
    // the diagnostics line, when none is known.
    virtual std::shared_ptr<ProcessInfo> findProcess(std::uint32_t pid, std::int64_t uniqueIdentifier) = 0;
    // findProcess applied to the key of the last SetProcessIdRecord.
    virtual std::shared_ptr<ProcessInfo> currentProcess() = 0;

    // What the process records need beyond lookups: the builder of new processes and the tables they
    // are registered in. None of these logs anything.
    virtual ProcessInfoBuilder& processBuilder() = 0;
    // The process registered under a unique identifier (either mode); empty for -1 and unknown ones.
    virtual std::shared_ptr<ProcessInfo> processByUniqueIdentifier(std::int64_t uniqueIdentifier) const = 0;
    // Registers a process under its unique identifier unless one is registered under it already.
    virtual void addUniqueIdentifierProcess(const std::shared_ptr<ProcessInfo>& process) = 0;
    // The running or recently ended process of a pid (pid mode's tables); empty when none is known.
    virtual std::shared_ptr<ProcessInfo> lookupKnownProcess(std::uint32_t pid) = 0;
    // Registers a process as the running one of its pid.
    virtual void registerRunningProcess(std::shared_ptr<ProcessInfo> process) = 0;
    // Moves the running process of the process's pid to the recently ended ones.
    virtual void retireRunningProcess(const std::shared_ptr<ProcessInfo>& process) = 0;

    // Throws std::runtime_error("Given timestamp couldn't be parsed") for a deprecated time form outside
    // 1970..3000; nullopt for a record without a time and for one past 64-bit ticks.
    virtual std::optional<utils::TimePoint> toTimePoint(const pbEvents::SetTimestampRecord& record) = 0;
    // As toTimePoint; an empty record logs "invalid SetTimestampRecord" and gives the epoch.
    virtual utils::TimePoint toTimePointOrZero(const pbEvents::SetTimestampRecord& record) = 0;
    virtual utils::UniqueModuleIdentifier
    toUniqueModuleIdentifier(const pbEvents::UniqueModuleIdentifier& identity) const = 0;
    // The rule of an agent's rule-action record, with the alarm UUID it names (when it names one).
    virtual TriggeredRuleInfo toRuleActionInfo(const pbEvents::AlarmTriggeredEventRecord& record,
                                               std::optional<boost::uuids::uuid>& alarmUuid) const = 0;
    virtual std::optional<IncidentGrouping> toActionParameter(const pbEvents::ReportIncidentRecord& record) const = 0;
    // The decoder of scrambled AMSI script content, made from the content key the server shares with
    // its agents; nullptr when no key is configured, and such content then cannot be read.
    virtual const bundle::AmsiContentDecoder* scriptContentDecoder() const = 0;

    // Logs "{message}, event type {name}({number}), build number ({build})." at Error and gives false,
    // so that a handler refuses its record with `return context.reportRecordError(...)`. The message
    // may hold one or two "{}" placeholders, filled in order.
    virtual bool reportRecordError(std::string_view message) = 0;
    virtual bool reportRecordError(std::string_view format, std::int64_t first) = 0;
    virtual bool reportRecordError(std::string_view format, std::int64_t first, std::int64_t second) = 0;

    virtual utils::TimePoint currentTimestamp() const = 0;
    virtual const boost::uuids::uuid& currentAlarmUuid() const = 0;
    // The current alarm UUID for the alarm record that now yields its event; it goes back to nil, so
    // that one SetAlarmUuidRecord serves the next alarm only. A refused alarm record does not call it.
    virtual boost::uuids::uuid takeAlarmUuid() = 0;
    virtual bool useUniqueIdentifier() const = 0;
    virtual int currentRecordType() const = 0;

    // Hands an event to the pass's consumer; the event lives only for the call.
    virtual bool consume(BaseEvent& event) = 0;

    // The pid of the current process key, 0xFFFFFFFF when none is set: some refusals name it.
    virtual std::uint32_t currentPid() const = 0;
    // The agent's build number from the bundle header, 0 when absent; only diagnostics print it.
    virtual std::int32_t buildNumber() const = 0;
    // How many times one FileIoReadWriteRecord may hand its event on (bundle::FileIoDeliveries).
    virtual std::uint32_t fileIoDeliveryLimit() const = 0;
    // The operating-system family (0 Windows, 1 OSX, 2 Linux, 3 Any) that a MachineDataRecord of this
    // bundle announced; empty until one did. Later records read addresses by it.
    virtual std::optional<std::uint32_t> operatingSystemFamily() const = 0;
    virtual void setOperatingSystemFamily(std::uint32_t family) = 0;
};

}  // namespace events
