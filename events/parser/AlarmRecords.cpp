/*
 * Turns six kinds of alarm record sent by agents into alarm events. registerAlarmRecords puts one
 * handler per kind in the table. A handler checks the fields it cannot do without, builds the
 * event for the context's current process and timestamp, resolves ids through that context, takes
 * the alarm UUID and passes the event to consume. A malformed record goes to reportRecordError,
 * whose result becomes the handler's answer. Exploit, blocked address and crypto blocker alarms
 * return false without such a report when there is no current process.
 */
#include "events/parser/AlarmRecords.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/IpAddress.h"
#include "common/utils/TextConversion.h"
#include "events/model/AlarmEvent.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/CloudData.h"
#include "events/model/CryptoBlockerDetectionAlarmEvent.h"
#include "events/model/ExploitDetectedAlarmEvent.h"
#include "events/model/FileTarget.h"
#include "events/model/FirewallDetectionAlarmEvent.h"
#include "events/model/MacAddress.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/ModuleSignType.h"
#include "events/model/PrefixedPath.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleDescription.h"
#include "events/model/ScannerCodes.h"
#include "events/model/TriggeredAlarmContext.h"
#include "events/model/TriggeredRuleInfo.h"
#include "events/parser/ExactWidthHash.h"
#include "events/parser/IRecordContext.h"
#include "events/parser/RecordFieldValues.h"
#include "events/parser/RecordHandlerTable.h"
#include "events/schema/FixedBytes.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

// Named apart: the unity build compiles the record families side by side.
namespace alarm_records_detail
{

// Fields deprecated for writers are still honoured from older agents.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

std::optional<MacAddress> toMacAddress(bool present, const pbEvents::MacAddress& mac)
{
    // The protobuf getter returns a default message when the field is absent, so presence has to
    // come in separately; otherwise a missing address would look like a real one with value 0.
    if (!present)
        return std::nullopt;
    return MacAddress{mac.value(), mac.eui64()};
}

// The source address is a oneof, so at most one of V4 and V6 is set. With neither, the result is a
// default LegacyAddress, and the caller's endpoint conversion decides what becomes of it.
LegacyAddress firewallSource(const pbEvents::FirewallDetectionAlarmRecord& record)
{
    switch (record.srcAddress_case())
    {
    case pbEvents::FirewallDetectionAlarmRecord::kSrcAddressV4:
        return {LegacyAddress::Alternative::V4, record.srcaddressv4()};
    case pbEvents::FirewallDetectionAlarmRecord::kSrcAddressV6:
        return {LegacyAddress::Alternative::V6, record.srcaddressv6()};
    default:
        return {};
    }
}

// Destination counterpart of firewallSource, reading its own oneof; the two sides may therefore
// differ in which alternative is set.
LegacyAddress firewallDestination(const pbEvents::FirewallDetectionAlarmRecord& record)
{
    switch (record.dstAddress_case())
    {
    case pbEvents::FirewallDetectionAlarmRecord::kDstAddressV4:
        return {LegacyAddress::Alternative::V4, record.dstaddressv4()};
    case pbEvents::FirewallDetectionAlarmRecord::kDstAddressV6:
        return {LegacyAddress::Alternative::V6, record.dstaddressv6()};
    default:
        return {};
    }
}

// Same selection as in the firewall helpers, for the single address of a blocked address record.
LegacyAddress blockedAddress(const pbEvents::BlockedAddressAlarmRecord& record)
{
    switch (record.address_case())
    {
    case pbEvents::BlockedAddressAlarmRecord::kAddressV4:
        return {LegacyAddress::Alternative::V4, record.addressv4()};
    case pbEvents::BlockedAddressAlarmRecord::kAddressV6:
        return {LegacyAddress::Alternative::V6, record.addressv6()};
    default:
        return {};
    }
}

// Texts that only "case-insensitive" ids keep as sent; the older ids were always compared in lower case.
std::u16string lowerCaseText(const IRecordContext& context, std::uint32_t id)
{
    // A local copy is lowered, so the text held by the context keeps its case for other records
    // that use the same id.
    std::u16string text = context.stringById(id);
    utils::toLowerInPlace(text);
    return text;
}

bool handleMalwareAlarm(IRecordContext& context, const pbEvents::MalwareAlarmRecord& record)
{
    // Only these fields are mandatory. The object type and image path id are read further down
    // without a check, so they take their protobuf defaults when absent.
    if (!record.has_alarmtype() || !record.has_severity() || !record.has_trigger() || !record.has_action() ||
        !record.has_actiondeferred() || !record.has_malwaretype() || !record.has_malwarenameid() ||
        !record.has_scannerid())
        return context.reportRecordError("invalid MalwareAlarmRecord");

    MalwareAlarmEvent event(context.currentProcess(), context.currentTimestamp());
    event.alarmType = static_cast<AlarmType>(record.alarmtype());
    // Agent severity is converted to a score here, unlike in the rule alarm, which stores the
    // record's number as it is.
    event.severityScore = AlarmEvent::severityScoreOfAgentSeverity(record.severity());
    event.detectionTriggerPoint = static_cast<vq::ScannerDetectionTriggerPoint>(record.trigger());
    event.scannerAction = static_cast<vq::ScannerAction>(record.action());
    event.deferred = record.actiondeferred();
    event.malwareType = static_cast<vq::ScannerDetectedType>(record.malwaretype());
    event.scannerObjectType = record.scannerobjecttype();
    event.malwareName = context.stringById(record.malwarenameid());
    event.scannerId = record.scannerid();
    if (record.has_uriid())
        event.uri = context.stringById(record.uriid());
    // The image path is a hint beside the hash: an alarm without a resolvable one is still an alarm.
    PrefixedPath path;
    // On failure malwarePath keeps its default and the handler goes on, with no error reported.
    if (context.resolvePath(record.imagepathid(), path))
        event.malwarePath = FileTarget(std::move(path));
    // The full module identifier wins when both are sent. The older exehash supplies only a
    // 20-byte hash, hence the nullopt beside it. With neither, malwareHash keeps its default.
    if (record.has_umid())
        event.malwareHash = context.toUniqueModuleIdentifier(record.umid());
    else if (record.has_exehash())
        event.malwareHash = utils::UniqueModuleIdentifier(exactWidthHash<20>(record.exehash()), std::nullopt);
    // An agent that does not send this flag is taken to mean an active module, so absent and false
    // give different results.
    event.isActiveModule = record.has_isactivemodule() ? record.isactivemodule() : true;
    // An absent field becomes 1, not the protobuf default.
    event.pathSourceField = record.has_pathsourcefield() ? static_cast<std::int32_t>(record.pathsourcefield()) : 1;
    // Taken after the last early return, as in the other handlers, so a rejected record never
    // takes the UUID.
    event.alarmUuid = context.takeAlarmUuid();
    return context.consume(event);
}

bool handleRuleActivatedAlarm(IRecordContext& context, const pbEvents::RuleActivatedAlarmRecord& record)
{
    if (!record.has_severity() || !record.has_ruleid() || !record.has_nameid() ||
        !record.has_allowmultiplealarmsperprocess())
        return context.reportRecordError("invalid RuleActivatedAlarmRecord");

    RuleActivatedAlarmEvent event(context.currentProcess(), context.currentTimestamp());
    // The severity is used unconverted, both here and in the rule description below, so the two
    // agree.
    event.severityScore = record.severity();
    event.ruleId = record.ruleid();
    // Set only when the record names a cloud rule, which keeps an alarm without one distinct from
    // one whose ids are nil.
    if (record.has_cloudrule())
        event.cloudRule = CloudRuleIdentity{bundle::uuidOrNil(record.cloudrule().ruledefinitionuuid()),
                                            bundle::uuidOrNil(record.cloudrule().ruleuuid())};
    // The description is completed through this local pointer before it is moved into the event;
    // further fields must be added before that move, since the local must not be used after it.
    auto description = rules::makeRuleDescription(context.stringById(record.nameid()), record.severity());
    if (record.has_categoryid())
        description->category = context.stringById(record.categoryid());
    if (record.has_ruleguid())
        description->ruleGuid = bundle::uuidOrNil(record.ruleguid());
    event.description = std::move(description);
    // Assigned only when sent, so the event's own default stands for an absent field.
    if (record.has_isoperationevaluated())
        event.isOperationEvaluated = record.isoperationevaluated();
    event.allowMultipleAlarmsPerProcess = record.allowmultiplealarmsperprocess();
    if (record.has_clouddata())
        event.cloudData = cloudDataOf(record.clouddata());
    // The agent's number passes through signatureScoreFromAgent first; casting the raw number
    // would skip that translation.
    if (record.has_processsigntype())
        event.processSignType = static_cast<ModuleSignType>(signatureScoreFromAgent(record.processsigntype()));
    if (record.has_processsignernameid())
        event.processSignerName = context.stringById(record.processsignernameid());
    // The qualifier selects the alarmUuid member of the TriggeredAlarmContext base; the other
    // handlers assign theirs unqualified.
    event.TriggeredAlarmContext::alarmUuid = context.takeAlarmUuid();
    return context.consume(event);
}

bool handleExploitDetectedAlarm(IRecordContext& context, const pbEvents::ExploitDetectedAlarmRecord& record)
{
    // The target's unique identifier is mandatory only when the context works with unique
    // identifiers; otherwise the pid alone is enough.
    if (!record.has_severity() || !record.has_targetprocesspid() ||
        (context.useUniqueIdentifier() && !record.has_targetprocessuniqueidentifier()))
        return context.reportRecordError("invalid ExploitDetectedAlarmRecord");

    auto process = context.currentProcess();
    if (!process)
        return false;
    // A missing unique identifier is passed as -1, so the lookup gets a value in either mode.
    auto target =
        context.findProcess(record.targetprocesspid(),
                            record.has_targetprocessuniqueidentifier() ? record.targetprocessuniqueidentifier() : -1);
    // An exploit alarm needs its target, so an unknown one ends the handler with false, though the
    // record itself is not reported as malformed.
    if (!target)
        return false;

    ExploitDetectedAlarmEvent event(std::move(process), context.currentTimestamp());
    event.severityScore = AlarmEvent::severityScoreOfAgentSeverity(record.severity());
    event.targetProcess = std::move(target);
    event.alarmUuid = context.takeAlarmUuid();
    return context.consume(event);
}

bool handleFirewallDetectionAlarm(IRecordContext& context, const pbEvents::FirewallDetectionAlarmRecord& record)
{
    if (!record.has_severity() || !record.has_eventid() || !record.has_protocol() || !record.has_flags())
        return context.reportRecordError("invalid FirewallDetectionAlarmRecord");

    std::optional<utils::IpAddress> source;
    std::optional<utils::IpAddress> destination;
    // Address messages are used only when both ends have one. With just one of them, the older
    // fields are tried for both ends, so the two forms are never mixed.
    if (record.has_srcipaddress() && record.has_dstipaddress())
    {
        source = endpointFromMessage(record.srcipaddress());
        destination = endpointFromMessage(record.dstipaddress());
    }
    else if (record.has_addressfamily() && record.has_srcport() && record.has_dstport())
    {
        // The older fields carry the address family as a number, which is interpreted together
        // with the agent's operating system family.
        const auto osFamily = context.operatingSystemFamily();
        source = endpointFromLegacyFields(osFamily, record.addressfamily(), firewallSource(record), record.srcport());
        destination =
            endpointFromLegacyFields(osFamily, record.addressfamily(), firewallDestination(record), record.dstport());
    }
    // Catches both a failed conversion and a record with neither address form. A failed address
    // message is not retried with the older fields.
    if (!source || !destination)
        return context.reportRecordError("invalid IP address value in FirewallDetectionAlarmRecord");

    FirewallDetectionAlarmEvent event(context.currentProcess(), context.currentTimestamp());
    event.severityScore = AlarmEvent::severityScoreOfAgentSeverity(record.severity());
    event.eventID = record.eventid();
    event.protocol = static_cast<std::uint16_t>(record.protocol());
    event.flags = record.flags();
    event.threatName = context.stringById(record.threatnameid());
    event.source = *source;
    event.destination = *destination;
    // The three MAC addresses are optional and independent of one another; a missing one becomes
    // nullopt and does not reject the alarm.
    event.sourceMAC = toMacAddress(record.has_srcmac(), record.srcmac());
    event.destinationMAC = toMacAddress(record.has_dstmac(), record.dstmac());
    event.ARPDetectionMAC = toMacAddress(record.has_arpmac(), record.arpmac());
    event.alarmUuid = context.takeAlarmUuid();
    return context.consume(event);
}

bool handleBlockedAddressAlarm(IRecordContext& context, const pbEvents::BlockedAddressAlarmRecord& record)
{
    // Either form of the URL id will do; the referrer is optional and is not checked.
    if (!record.has_severity() || !record.has_status() || (!record.has_urlid() && !record.has_ciurlid()))
        return context.reportRecordError("invalid BlockedAddressAlarmRecord");

    auto process = context.currentProcess();
    if (!process)
        return false;

    BlockedAddressAlarmEvent event(std::move(process), context.currentTimestamp());
    event.severityScore = AlarmEvent::severityScoreOfAgentSeverity(record.severity());
    event.status = record.status();
    // The case-preserving id wins when both are sent: a text "Example/Path" stays as it is through
    // ciurlid but becomes "example/path" through urlid.
    event.URL = record.has_ciurlid() ? context.stringById(record.ciurlid()) : lowerCaseText(context, record.urlid());
    // Same preference as for the URL; with neither id the referrer keeps its default.
    if (record.has_cirefererid())
        event.referrer = context.stringById(record.cirefererid());
    else if (record.has_refererid())
        event.referrer = lowerCaseText(context, record.refererid());

    std::optional<utils::IpAddress> endpoint;
    // The address message takes precedence, and the older fields are read only when it is absent,
    // not when its conversion fails.
    if (record.has_ipaddress())
        endpoint = endpointFromMessage(record.ipaddress());
    else if (record.has_addressfamily() && record.has_port())
        endpoint = endpointFromLegacyFields(context.operatingSystemFamily(), record.addressfamily(),
                                            blockedAddress(record), record.port());
    // Unlike the referrer, the address is mandatory: an alarm without a usable one is reported as
    // an error and never reaches consume.
    if (!endpoint)
        return context.reportRecordError("invalid IP address value in BlockedAddressAlarmRecord");
    event.address = *endpoint;
    event.alarmUuid = context.takeAlarmUuid();
    return context.consume(event);
}

bool handleCryptoBlockerDetectionAlarm(IRecordContext& context,
                                       const pbEvents::CryptoBlockerDetectionAlarmRecord& record)
{
    // As for exploit alarms, the unique identifier is required only when the context uses them.
    if (!record.has_victimprocesspid() || !record.has_threatnameid() ||
        (context.useUniqueIdentifier() && !record.has_victimprocessuniqueidentifier()))
        return context.reportRecordError("invalid CryptoBlockerDetectionAlarmRecord");

    auto process = context.currentProcess();
    // Only the current process is required to exist; the victim looked up below may be null, so
    // users of victimProcess must check it.
    if (!process)
        return false;

    CryptoBlockerDetectionAlarmEvent event(std::move(process), context.currentTimestamp());
    // The ransomware shield may name a victim that ended before the agent reported it.
    event.victimProcess =
        context.findProcess(record.victimprocesspid(),
                            record.has_victimprocessuniqueidentifier() ? record.victimprocessuniqueidentifier() : -1);
    event.threatName = context.stringById(record.threatnameid());
    event.alarmUuid = context.takeAlarmUuid();
    return context.consume(event);
}

#pragma GCC diagnostic pop

}  // namespace alarm_records_detail

// Connects each record kind to its handler; a new alarm kind needs an entry here to be handled.
void registerAlarmRecords(RecordHandlerTable& table)
{
    using namespace alarm_records_detail;
    // The kind and the getter must name the same field. A getter for another field would return a
    // default message, whose missing fields make the handler report a valid record as malformed.
    table.add(pbEvents::Event::kMalwareAlarmRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleMalwareAlarm(context, record.malwarealarmrecord());
    });
    table.add(pbEvents::Event::kRuleActivatedAlarmRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleRuleActivatedAlarm(context, record.ruleactivatedalarmrecord());
    });
    table.add(pbEvents::Event::kExploitDetectedAlarm, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleExploitDetectedAlarm(context, record.exploitdetectedalarm());
    });
    table.add(pbEvents::Event::kFirewallDetectionAlarm, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleFirewallDetectionAlarm(context, record.firewalldetectionalarm());
    });
    table.add(pbEvents::Event::kBlockedAddressAlarm, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleBlockedAddressAlarm(context, record.blockedaddressalarm());
    });
    table.add(pbEvents::Event::kCryptoBlockerDetectionAlarm,
              [](IRecordContext& context, const pbEvents::Event& record) {
                  // The lambda captures nothing and only unwraps the typed message, so the handler
                  // can be written against its own record type.
                  return handleCryptoBlockerDetectionAlarm(context, record.cryptoblockerdetectionalarm());
              });
}

}  // namespace events
