#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/MachineKey.h"
#include "common/serialization/JsonSerializer.h"
#include "events/model/BaseEvent.h"
#include "events/model/ConstVisitor.h"

namespace events
{

class AlarmEvent;
class BaseFileIoEvent;
class BaseUserActivityEvent;
class UserLogonActivityEvent;

// Renders every event it visits as one compact JSON object followed by CR LF, for the raw-event
// export. Classes that carry nothing worth exporting (rule bookkeeping, agent actions) write nothing.
// The text accumulates until the owner takes it; a process's static description is rendered once per
// writer and repeated as text, since one run writes many events of the same processes. One thread.
class RawEventJsonWriter : public ConstVisitor
{
public:
    explicit RawEventJsonWriter(utils::MachineKey computer);

    // Everything written so far; the writer keeps it.
    std::string text() const { return m_serializer.text(); }

    bool visitDefault(const BaseEvent* event) override;
    // One operation per class of VQ_OPERATION_EVENT_CLASSES (EventClasses.h), then the other classes written.
#define VQ_DECLARE_RAW_JSON_OPERATION_VISIT(Class) bool visit##Class(const Class* event) override;
    VQ_OPERATION_EVENT_CLASSES(VQ_DECLARE_RAW_JSON_OPERATION_VISIT)
#undef VQ_DECLARE_RAW_JSON_OPERATION_VISIT
    bool visitOutboundTrafficEvent(const OutboundTrafficEvent* event) override;
    bool visitMetadataEvent(const MetadataEvent* event) override;
    bool visitRepunetEvent(const RepunetEvent* event) override;
    bool visitRuleActivatedAlarmEvent(const RuleActivatedAlarmEvent* event) override;
    bool visitMalwareAlarmEvent(const MalwareAlarmEvent* event) override;
    bool visitExploitDetectedAlarmEvent(const ExploitDetectedAlarmEvent* event) override;
    bool visitFirewallDetectionAlarmEvent(const FirewallDetectionAlarmEvent* event) override;
    bool visitBlockedAddressAlarmEvent(const BlockedAddressAlarmEvent* event) override;
    bool visitCryptoBlockerDetectionAlarmEvent(const CryptoBlockerDetectionAlarmEvent* event) override;
    bool visitMachineDataEvent(const MachineDataEvent* event) override;
    bool visitOriginUrlEvent(const OriginUrlEvent* event) override;

private:
    // FNV-1a over the identifier's eight bytes, lowest first.
    struct ProcessIdHash
    {
        std::size_t operator()(std::int64_t id) const noexcept;
    };

    struct CachedProcess
    {
        ProcessInfoPtr process;  // keeps the process alive while its description is cached
        std::string members;     // the static members, without the opening brace
    };

    void writeHeader(const BaseEvent& event, std::string_view eventName);
    void writeUserActivityHeader(const BaseUserActivityEvent& event, std::string_view eventName);
    void endEvent();
    void writeProcess(const ProcessInfoPtr& process, bool withParent);
    std::string describeProcess(const ProcessInfo& process) const;
    // The member `name` holding the process and its parent.
    void writeProcessMember(std::string_view name, const ProcessInfoPtr& process);
    // A whole line of an event with no members of its own beyond the header, or beyond the header and its
    // "eventType".
    void writeBareEvent(const BaseEvent& event, std::string_view eventName);
    void writeTypedEvent(const BaseEvent& event, std::string_view eventName, std::string_view typeName);
    void writeFileIo(const BaseFileIoEvent& event, std::string_view eventName);
    // The header and the members every agent alarm starts with, its "uuid" the last of them.
    void writeAlarmHeader(const AlarmEvent& event, std::string_view eventName);
    // The members a local and a remote logon share: "logonType" to "elevatedToken" after the activity
    // header, the logon ids at the end.
    void writeLogonDetails(const UserLogonActivityEvent& event);
    void writeLogonIds(const UserLogonActivityEvent& event);

    utils::JsonSerializer m_serializer;
    std::string m_computerName;  // UTF-8
    boost::uuids::uuid m_computerUuid;
    std::unordered_map<std::int64_t, CachedProcess, ProcessIdHash> m_processes;
};

}  // namespace events
