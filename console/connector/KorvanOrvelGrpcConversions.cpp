/*
 * Translates between the connector's own records and the protobuf messages of the console cloud
 * API, in both directions, without sending anything. Requests are built from whole lists of
 * records, and replies are read back into records or plain values. An alarm's details go down
 * through nested helpers: the alert, its extended detection, then either a rule or an endpoint
 * detection. Free text is passed through wireText() on the way out, and uuids travel as text. A
 * time or status that cannot be converted throws and so fails the whole list it belongs to, while
 * certain audit entries and detection states are skipped one by one.
 */
#include "console/connector/KorvanOrvelGrpcConversions.h"

#include <array>
#include <stdexcept>

#include "cloud/incidents/IncidentWireMapping.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ObjectTypeLetter.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "console/audit/AuditMessageBuilder.h"
#include "console/connector/ConsoleApiTime.h"
#include "console/connector/ConsoleApiValues.h"
#include "console/connector/KorvanOrvelConnectorGrpcError.h"

namespace console
{

namespace
{

// Both messages are thrown without a request id, since the conversions do not know which call they
// serve; setRequestId() on the error can add it later.
constexpr const char* kTimeConversionFailed = "KorvanOrvelConnectorGrpc: failed during time conversion";
constexpr const char* kConversionFailed = "KorvanOrvelConnectorGrpc: failed during conversion";

// The console's report symbols of a computer's functionality status, by the API's enumeration value.
constexpr std::array<std::int64_t, 4> kFunctionalityStatusSymbols = {0x071000000000021E, 0x071000000000021F,
                                                                     0x0710000000000220, 0x0710000000000221};

constexpr std::int64_t kAuditSuccess = 0x071000000000045F;
constexpr std::int64_t kAuditFailed = 0x0710000000000460;
constexpr std::int64_t kAuditAccessDenied = 0x0710000000000461;
// Every nonzero result of this action is published as access denied, whatever the result's value;
// see makePublishAuditsRequest().
constexpr std::int32_t kLoginAttemptAction = 1;

std::u16string wideFromPeer(const std::string& text)
{
    return utils::toWideReplacing(text);
}

std::string uuidText(const boost::uuids::uuid& uuid)
{
    return utils::toUuidString(uuid);
}

// For ids held as raw bytes: they are copied in their stored order, with no swapping, so the text
// matches that of a boost uuid with the same 16 bytes.
std::string uuidText(const std::array<std::uint8_t, 16>& bytes)
{
    boost::uuids::uuid uuid{};
    std::copy(bytes.begin(), bytes.end(), uuid.begin());
    return utils::toUuidString(uuid);
}

// The rule actions the console knows, as bits of the alarm's action mask; other bits are not sent.
constexpr std::array<std::uint32_t, 21> kRuleActionBits = {
    1,     8,      16,     32,     64,      256,     1024,    2048,    8192,     16384,   32768,
    65536, 131072, 262144, 524288, 1048576, 2097152, 4194304, 8388608, 16777216, 33554432};

constexpr std::int32_t kFirewallDetection = 5;
constexpr std::int32_t kBlockedAddressDetection = 7;

detections::MacAddress& fillMac(const da::MacAddressInfo& mac, detections::MacAddress& target)
{
    target.set_value(mac.value);
    target.set_eui64(mac.eui64);
    return target;
}

// An endpoint with both its address and its port; without a numeric address the endpoint stays empty.
void fillIpEndpoint(const std::string& address, std::uint16_t port, detections::IpEndpoint& target)
{
    // The parse comes first because the early return must leave the port unset too: an endpoint
    // never carries a port without its address.
    const std::optional<kelvo_incidents::WireAddress> parsed = kelvo_incidents::toWireAddress(address);
    if (!parsed)
        return;
    // The length alone picks the field: 4 bytes go to the IPv4 field, any other length to the IPv6
    // one.
    if (parsed->bytes.size() == 4)
        target.set_ip_v4(parsed->bytes);
    else
        target.set_ip_v6(parsed->bytes);
    target.set_port(port);
}

// Identifiers and the silent flag are always written; the module's attributes only when the record
// has them, so an unknown age or popularity is not sent as a real zero.
void fillRuleDetection(const da::RuleDetectionInfo& rule, detections::RuleDetection& target)
{
    target.set_rule_uuid(uuidText(rule.ruleUuid));
    target.set_rule_version_uuid(uuidText(rule.ruleVersionUuid));
    target.set_event_uuid(uuidText(rule.eventUuid));
    target.set_is_silent(rule.isSilent);
    detections::ModuleRepunet& repunet = *target.mutable_repunet_data_on_detection();
    if (rule.moduleAge)
        repunet.set_age(*rule.moduleAge);
    if (rule.modulePopularity)
        repunet.set_popularity(*rule.modulePopularity);
    if (rule.moduleReputation)
        repunet.set_reputation(*rule.moduleReputation);
    if (rule.signatureType)
        target.set_sign_type_on_detection(
            static_cast<detections::ModuleSignatureType>(utils::objectTypeLetter(*rule.signatureType)));
    // The mask is unsigned for the bit tests, and each enumeration value sent is the bit itself,
    // not its position. A mask of 27 (16 + 8 + 2 + 1) adds the actions 1, 8 and 16 in table order;
    // bit 2 is not in the table and is dropped.
    const auto mask = static_cast<std::uint32_t>(rule.executedActions);
    for (const std::uint32_t bit : kRuleActionBits)
        if ((mask & bit) != 0)
            target.add_executed_actions(static_cast<detections::RuleAction>(bit));
}

// Writes the fields common to all endpoint detections, then the one sub-message that belongs to
// the detection type. The type comes from the enclosing ExtendedDetectionInfo, because the
// endpoint record does not carry it.
void fillEndpointDetection(const da::EndpointDetectionInfo& endpoint, std::int32_t type,
                           detections::EndpointDetection& target)
{
    // Firewall and blocked address detections go out without a threat type even when the record
    // holds one.
    if (endpoint.threatType && type != kFirewallDetection && type != kBlockedAddressDetection)
        target.set_threat_type(static_cast<detections::ThreatType>(*endpoint.threatType));
    if (endpoint.threatName)
        target.set_threat_name(wireText(*endpoint.threatName));
    if (endpoint.executedAction)
        target.set_executed_action(static_cast<detections::ScannerAction>(*endpoint.executedAction));
    target.set_was_blocked(endpoint.wasBlocked);
    target.set_was_action_deferred(endpoint.wasActionDeferred);
    switch (type)
    {
    // Types 2 and 3 share the malware message; the receiver can tell them apart by the type set in
    // fillExtendedDetection().
    case 2:
    case 3: {
        detections::MalwareDetection& malware = *target.mutable_malware_detection();
        if (endpoint.uri)
            malware.set_uri(wireText(*endpoint.uri));
        if (endpoint.detectionTrigger)
            malware.set_detection_trigger(static_cast<detections::DetectionTriggerPoint>(*endpoint.detectionTrigger));
        if (endpoint.scannerId)
            malware.set_scanner_id(static_cast<std::uint32_t>(*endpoint.scannerId));
        break;
    }
    case 4: {
        detections::ExploitDetectedDetection& exploit = *target.mutable_exploit_detected_detection();
        if (endpoint.targetProcessUuid)
            exploit.set_target_process_uuid(uuidText(*endpoint.targetProcessUuid));
        break;
    }
    case 8: {
        detections::CryptoBlockerDetection& blocker = *target.mutable_crypto_blocker_detection();
        if (endpoint.targetProcessUuid)
            blocker.set_target_process_uuid(uuidText(*endpoint.targetProcessUuid));
        break;
    }
    case kFirewallDetection: {
        detections::FirewallDetection& firewall = *target.mutable_firewall_detection();
        if (endpoint.firewallFlags)
            firewall.set_firewall_flags(*endpoint.firewallFlags);
        // Address and port are needed together. The mutable accessor creates the endpoint before
        // the address is parsed, so text that is not a numeric address yields an endpoint that is
        // present but empty.
        if (endpoint.sourceAddress && endpoint.sourcePort)
            fillIpEndpoint(*endpoint.sourceAddress, *endpoint.sourcePort, *firewall.mutable_src_ip());
        if (endpoint.destinationAddress && endpoint.destinationPort)
            fillIpEndpoint(*endpoint.destinationAddress, *endpoint.destinationPort, *firewall.mutable_dst_ip());
        if (endpoint.sourceMac)
            fillMac(*endpoint.sourceMac, *firewall.mutable_src_mac_address());
        if (endpoint.destinationMac)
            fillMac(*endpoint.destinationMac, *firewall.mutable_dst_mac_address());
        if (endpoint.arpMac)
            fillMac(*endpoint.arpMac, *firewall.mutable_arp_mac_address());
        break;
    }
    // This kind has no fields to fill, but the call still matters: the mutable accessor creates
    // the empty sub-message, and its presence marks the kind of detection.
    case 6:
        target.mutable_hips_detection();
        break;
    case kBlockedAddressDetection: {
        detections::BlockAddressDetection& blocked = *target.mutable_block_address_detection();
        if (endpoint.blockedUrl)
            blocked.set_blocked_url(wireText(*endpoint.blockedUrl));
        if (endpoint.referer)
            blocked.set_referer(wireText(*endpoint.referer));
        if (endpoint.destinationAddress && endpoint.destinationPort)
            fillIpEndpoint(*endpoint.destinationAddress, *endpoint.destinationPort, *blocked.mutable_ip());
        break;
    }
    // Any other type keeps just the common fields set above, with no sub-message.
    default:
        break;
    }
}

}  // namespace

// Protobuf string fields must hold valid UTF-8, while names, paths and command lines from a
// computer may hold any bytes. Text of that sort has to come through here before it is put in a
// request.
std::string wireText(std::string_view text)
{
    return kelvo_incidents::toValidUtf8(text);
}

// Turns the empty result of toUtcTime() into an exception, so a caller never sends a message with
// a missing or made-up time.
tovra::UTCTime requireUtcTime(utils::TimePoint moment)
{
    std::optional<tovra::UTCTime> stamp = toUtcTime(moment);
    if (!stamp)
        throw KorvanOrvelConnectorGrpcError(kTimeConversionFailed);
    // The explicit move is needed to avoid a copy: the value inside the optional is not a local
    // variable that the return statement would move by itself.
    return std::move(*stamp);
}

// The counterpart for replies: a stamp that gives no time point throws instead of becoming a
// default time.
utils::TimePoint requireTimePoint(const tovra::UTCTime& stamp)
{
    const std::optional<utils::TimePoint> moment = fromUtcTime(stamp);
    if (!moment)
        throw KorvanOrvelConnectorGrpcError(kTimeConversionFailed);
    return *moment;
}

// For fields the console may leave blank: empty text becomes the nil uuid, anything else goes to
// the parser. Ids that a record cannot do without call utils::parseUuid() directly, so that a
// blank one is not quietly taken for nil.
boost::uuids::uuid parseOptionalUuid(std::string_view text)
{
    if (text.empty())
        return {};
    return utils::parseUuid(text);
}

// Adds to what the inventory already holds and clears nothing, so the pages of one read can be
// gathered by calling it once per page. Each entry is appended before its fields are converted; if
// a conversion throws, the inventory has to be treated as incomplete.
void appendDevicesInventory(const tovra::GetDeviceInventoryResponse& reply, taliso::DevicesInventory& inventory)
{
    for (const tovra::GroupInfo& group : reply.groups())
    {
        taliso::Group& added = inventory.groups.emplace_back();
        added.name = wideFromPeer(group.group_name());
        added.uuid = parseOptionalUuid(group.group_uuid());
        added.parentUuid = parseOptionalUuid(group.group_parent_uuid());
        added.locationType = static_cast<taliso::GroupLocationType>(group.group_location_type());
        added.tenantUuid = parseOptionalUuid(group.tenant_reference());
    }
    for (const tovra::DeviceInfo& device : reply.devices())
    {
        taliso::Machine& added = inventory.machines.emplace_back();
        added.name = wideFromPeer(device.device_name());
        added.description = wideFromPeer(device.device_description());
        added.uuid = parseOptionalUuid(device.device_uuid());
        added.staticGroupUuid = parseOptionalUuid(device.static_group_uuid());
        added.tags.assign(device.tags().begin(), device.tags().end());
    }
}

// The three lists are independent: the request applies both tag lists to all the devices. Order
// and duplicates are passed on as given, and an empty list leaves its field empty.
tovra::AssignDeviceTagsRequest makeAssignDeviceTagsRequest(const std::vector<boost::uuids::uuid>& devices,
                                                           const std::vector<std::string>& tagsToAssign,
                                                           const std::vector<std::string>& tagsToUnassign)
{
    tovra::AssignDeviceTagsRequest request;
    for (const boost::uuids::uuid& device : devices)
        request.add_device_uuids(uuidText(device));
    for (const std::string& tag : tagsToAssign)
        request.add_tags_to_assign(wireText(tag));
    for (const std::string& tag : tagsToUnassign)
        request.add_tags_to_unassign(wireText(tag));
    return request;
}

// Gives either all alerts of the reply or none: an exception on one entry discards those already
// converted.
std::vector<taliso::Alert> toAlerts(const tovra::GetDeviceAlertChangesResponse& reply)
{
    std::vector<taliso::Alert> alerts;
    alerts.reserve(static_cast<std::size_t>(reply.alerts_size()));
    for (const tovra::DeviceAlert& alert : reply.alerts())
    {
        taliso::Alert& added = alerts.emplace_back();
        added.changeSequenceNumber = alert.csn();
        // An alert must name its computer, so there is no fallback to the nil uuid here.
        added.computerUuid = utils::parseUuid(alert.device_uuid());
        added.severity = static_cast<std::int32_t>(alert.severity());
        added.occurred = requireTimePoint(alert.occurred());
        added.product = static_cast<std::int32_t>(alert.product());
        added.subProduct = static_cast<std::int32_t>(alert.sub_product());
        const int status = static_cast<int>(alert.functionality_status());
        // The value is used as an array index, and a protobuf enumeration can arrive with a number
        // this build does not know, so the range is checked first. Status 2 picks
        // 0x0710000000000220, which is stored as 0x220; status 4 is past the table and throws.
        if (status < 0 || status >= static_cast<int>(kFunctionalityStatusSymbols.size()))
            throw KorvanOrvelConnectorGrpcError(kConversionFailed);
        // The record keeps the symbol's low 32 bits, as the on-premises connector stores it.
        added.functionalityStatus =
            static_cast<std::int32_t>(kFunctionalityStatusSymbols[static_cast<std::size_t>(status)]);
        added.problem = static_cast<std::int32_t>(alert.problem());
        added.problemDetail = static_cast<std::int32_t>(alert.problem_detail());
    }
    return alerts;
}

// Makes one alert per alarm, in the same order. An alarm whose time cannot be converted throws,
// and then no request is returned at all.
tovra::PublishAlertsRequest makePublishAlertsRequest(const std::vector<da::AlarmReportingInfo>& alarms,
                                                     std::string_view linkBase)
{
    tovra::PublishAlertsRequest request;
    request.mutable_alerts()->Reserve(static_cast<int>(alarms.size()));
    for (const da::AlarmReportingInfo& alarm : alarms)
    {
        tovra::PublishAlertsRequest::Alert& alert = *request.add_alerts();
        *alert.mutable_occurred() = requireUtcTime(utils::TimePoint(utils::Ticks(alarm.time)));
        // The severity is derived from the same score that is sent unchanged further down, so the
        // two cannot disagree.
        alert.set_severity(alertSeverity(alarm.severityScore));
        alert.set_source_uuid(uuidText(alarm.computerUuid));
        // Alarms are not merged: two alarms of the same rule give two alerts, each with a count of
        // 1.
        alert.set_count(1);
        alert.set_rule_name(wireText(alarm.ruleName));
        alert.set_link_to_console(wireText(linkToConsole(linkBase, alarm.alarmId)));
        alert.set_user_name(wireText(alarm.userName));
        alert.set_process_name(wireText(alarm.imagePath));
        alert.set_detection_event_uuid(uuidText(alarm.alarmUuid));
        // Without a hash text the field is left untouched, not set to an empty string.
        const std::string hash = alertHashText(alarm.moduleIdentifier);
        if (!hash.empty())
            alert.set_hash(hash);
        alert.set_severity_score(alarm.severityScore);
        alert.set_computer_severity_score(alarm.computerSeverityScore);
        // The mutable accessor would create the details message by being called, so it must stay
        // behind this check; alarms without extended data go out with no details.
        if (alarm.extended)
            fillExtendedDetection(*alarm.extended, *alert.mutable_detection_details());
        alert.set_trigger_event(wireText(alarm.triggerEvent));
        alert.set_command_line(wireText(alarm.commandLine));
        alert.set_operation(wireText(alarm.operation));
    }
    return request;
}

void fillExtendedDetection(const da::ExtendedDetectionInfo& details, tovra::ExtendedDetection& detection)
{
    detection.set_type(static_cast<detections::DetectionType>(details.detectionType));
    detection.set_module_uuid(uuidText(details.moduleUuid));
    detection.set_process_uuid(uuidText(details.processUuid));
    detection.set_group_uuid(uuidText(details.groupUuid));
    detection.set_was_auto_resolved(details.wasAutoResolved);
    for (const da::IncidentRuleRef& rule : details.incidentRules)
    {
        detections::IncidentTriggeringRule& added = *detection.add_incident_rules();
        added.set_rule_uuid(uuidText(rule.ruleUuid));
        added.set_rule_version_uuid(uuidText(rule.ruleVersionUuid));
    }
    // At most one of the two is sent. A rule detection takes precedence if the record has both,
    // and with neither the detection carries only the fields above.
    if (details.ruleDetection)
        fillRuleDetection(*details.ruleDetection, *detection.mutable_rule_detection());
    else if (details.endpointDetection)
        fillEndpointDetection(*details.endpointDetection, details.detectionType,
                              *detection.mutable_endpoint_detection());
}

// The request may hold fewer entries than the list, even none, because some are skipped below. The
// source uuid is the same for every entry and is written as given, so it must already be in the
// console's text form.
tovra::PublishAuditsRequest makePublishAuditsRequest(const std::vector<audit_log::AuditInfo>& audits,
                                                     const std::string& sourceUuid, IReporting& reporting)
{
    tovra::PublishAuditsRequest request;
    // An upper bound: skipped entries leave reserved room unused, which costs memory but does not
    // add entries.
    request.mutable_audits()->Reserve(static_cast<int>(audits.size()));
    for (const audit_log::AuditInfo& audit : audits)
    {
        // As on the premises: an entry without action or user is nothing the console would show.
        if (audit.action == 0 || audit.userUuid.is_nil())
            continue;
        // The message builder decides both which console message is shown and its detail text; the
        // action it returns is the message's, not the audit entry's own number.
        const auto [action, detail] = audit_log::AuditMessageBuilder::build(audit);
        // An entry no console message fits is left out on its own: failing the whole list would offer the
        // same entries again on every run, and the export would never get past this one.
        if (action == audit_log::AuditMessageBuilder::kNoMessage)
        {
            reporting.error("KorvanOrvelConnectorGrpc: no console message fits the audit entry {} (action {}); it "
                            "is not published",
                            audit.id, audit.action);
            continue;
        }
        tovra::PublishAuditsRequest::Audit& entry = *request.add_audits();
        // Result 0 is a success. Result 1 is access denied for every action, and so is any other
        // nonzero result of a login attempt: result 2 with action 1 gives denied, result 2 with
        // action 5 gives failed. Both failures are logged as errors.
        if (audit.result == 0)
        {
            entry.set_result_res_id(kAuditSuccess);
            entry.set_severity(tovra::LOG_INFORMATION);
        }
        else
        {
            const bool denied = audit.result == 1 || audit.action == kLoginAttemptAction;
            entry.set_result_res_id(denied ? kAuditAccessDenied : kAuditFailed);
            entry.set_severity(tovra::LOG_ERROR);
        }
        // The calendar fields are copied one by one with no zone conversion or range check, unlike
        // the times that go through requireUtcTime(). The C structure counts years from 1900 and
        // months from 0, so tm_year 124 and tm_mon 0 become January 2024.
        tovra::UTCTime& occurred = *entry.mutable_occurred();
        occurred.set_year(audit.time.tm_year + 1900);
        occurred.set_month(audit.time.tm_mon + 1);
        occurred.set_day(audit.time.tm_mday);
        occurred.set_hour(audit.time.tm_hour);
        occurred.set_minute(audit.time.tm_min);
        occurred.set_second(audit.time.tm_sec);
        entry.set_action_res_id(static_cast<std::int64_t>(action));
        entry.set_source_uuid(sourceUuid);
        entry.set_detail(wireText(detail));
        entry.set_user_uuid(uuidText(audit.userUuid));
        // The same user is given as both the acting user and the target.
        entry.set_target_uuid(uuidText(audit.userUuid));
    }
    return request;
}

// Returns the states together with the reply's own last sequence number. That number is not worked
// out from the entries kept, so it is passed on even if all of them were skipped.
std::pair<std::vector<taliso::MendrixToVqDetectionEventState>, std::int64_t>
toDetectionEventStates(const tovra::GetDetectionEventStatesResponse& reply, IReporting& reporting)
{
    std::vector<taliso::MendrixToVqDetectionEventState> states;
    for (const auto& state : reply.detection_event_states())
    {
        // A state without a detection uuid cannot be matched to anything, so it is logged and
        // dropped while the rest of the reply is still used.
        if (state.detections_uuid().empty())
        {
            reporting.debug("KorvanOrvelConnectorGrpc: GetDetectionEventStatesResponse with empty uuid");
            continue;
        }
        taliso::MendrixToVqDetectionEventState& added = states.emplace_back();
        added.detectionUuid = utils::parseUuid(state.detections_uuid());
        added.muted = state.muted();
        // The user may be blank, which gives the nil user; the detection's uuid was checked above
        // and is parsed directly.
        added.changedBy = taliso::UserUuid(parseOptionalUuid(state.user_uuid()));
    }
    return {std::move(states), reply.last_csn()};
}

// One entry with a time that cannot be converted fails the whole list.
std::vector<taliso::ProbelogLogInfo> toProbelogLogInfos(const tovra::GetProbelogLogsInfoResponse& reply)
{
    std::vector<taliso::ProbelogLogInfo> infos;
    for (const auto& info : reply.info_list())
        infos.push_back({info.csn(), requireTimePoint(info.occurred())});
    return infos;
}

std::string toProbelogLogData(const tovra::GetProbelogLogsDataResponse& reply)
{
    // Indexing an empty repeated field is not allowed, so an empty reply is answered here with an
    // empty string. Otherwise only the first entry counts; further ones are ignored.
    if (reply.data_list().empty())
        return {};
    return reply.data_list(0).data();
}

taliso::BasicUserInfo toBasicUserInfo(const tovra::GetUserInfoResponse& reply)
{
    taliso::BasicUserInfo info;
    info.name = reply.user_name();
    // A reply without a usable user uuid is not turned into a nil user: the text goes straight to
    // the parser.
    info.uuid = taliso::UserUuid(utils::parseUuid(reply.user_uuid()));
    return info;
}

// Reads the rights in two forms: the matrix of rights, groups and relations when the reply has
// one, and the flat list of rights in either case. Whether the matrix is there also decides if
// single devices are taken over.
taliso::UserAuthorizationInfo toUserAuthorizationInfo(const tovra::GetUserInfoResponse& reply)
{
    taliso::UserAuthorizationInfo info;
    info.userUuid = taliso::UserUuid(utils::parseUuid(reply.user_uuid()));
    // Reading an unset message field gives protobuf's default instance, so this reference is valid
    // without access rights and the loop over them at the end simply does nothing.
    const auto& rights = reply.access_rights();
    if (reply.has_access_rights() && rights.has_access_rights_matrix())
    {
        const auto& matrix = rights.access_rights_matrix();
        taliso::AccessRightsMatrix& built = info.matrix.emplace();
        // Relations refer to rights and groups by index, so both loops must keep the reply's order
        // and must not skip or merge entries; otherwise a relation would point at the wrong right
        // or group.
        for (const std::string& uuid : matrix.access_right_uuids())
            built.accessRights.push_back(utils::parseUuid(uuid));
        for (const std::string& uuid : matrix.group_uuids())
            built.groups.push_back(utils::parseUuid(uuid));
        // Access types are numbered one higher in the record than on the wire, so 0 becomes 1; the
        // two indexes are taken over unchanged. The flat list below shifts its access type in the
        // same way.
        for (const auto& relation : matrix.relations())
            built.relations.push_back({static_cast<std::int32_t>(relation.access_right_index()),
                                       static_cast<std::int32_t>(relation.access_type()) + 1,
                                       static_cast<std::int32_t>(relation.group_index())});
        // Home groups are collected only along with a matrix, one for each right in the flat list
        // and in its order.
        for (const tovra::AccessRight& right : rights.access_rights())
            built.homeGroups.push_back(utils::parseUuid(right.home_group_uuid()));
    }
    for (const std::string& uuid : reply.accessible_devices().static_group_uuids())
        info.groups.insert(parseOptionalUuid(uuid));
    // With a matrix the reply's single devices are ignored; the static groups above are taken over
    // in both cases.
    if (!info.matrix)
        for (const std::string& uuid : reply.accessible_devices().device_uuids())
            info.computers.insert(parseOptionalUuid(uuid));
    for (const tovra::AccessRight& right : rights.access_rights())
        info.accessRights.push_back(
            {utils::parseUuid(right.resource_uuid()), static_cast<std::int32_t>(right.accesstype()) + 1});
    return info;
}

std::string toUserName(const tovra::GetUserNameResponse& reply)
{
    return reply.user_name();
}

// Builds one event per state, in order. The severity comes from the score by the same function
// that the published alerts use, so an event is graded alike in both requests.
tovra::MuteDetectionEventsRequest
makeMuteDetectionEventsRequest(const std::vector<taliso::VqToMendrixDetectionEventState>& states)
{
    tovra::MuteDetectionEventsRequest request;
    request.mutable_detection_events()->Reserve(static_cast<int>(states.size()));
    for (const taliso::VqToMendrixDetectionEventState& state : states)
    {
        auto& event = *request.add_detection_events();
        event.set_severity(alertSeverity(state.score));
        event.set_source_uuid(uuidText(state.sourceUuid));
        event.set_event_uuid(uuidText(state.eventUuid));
        event.set_muted(state.muted);
        event.set_user_uuid(uuidText(state.userUuid.uuid()));
        event.set_val(state.sourceProductId);
    }
    return request;
}

// Flattens devices and their days into one list: two devices with three days each give six
// overviews, each repeating its device's uuid. A device without days adds nothing.
tovra::PublishSentivarOverviewRequest
makePublishSentivarOverviewRequest(const std::vector<taliso::DeviceDetectionStatistics>& statistics)
{
    tovra::PublishSentivarOverviewRequest request;
    for (const taliso::DeviceDetectionStatistics& device : statistics)
        for (const taliso::DailyDetectionStatistics& day : device.days)
        {
            auto& overview = *request.add_overviews();
            *overview.mutable_occurred() = requireUtcTime(day.day);
            overview.set_source_uuid(uuidText(device.deviceUuid));
            setDetectionCounters(day.counters, overview);
            // The day is sent twice, as a time stamp and as a day number, both derived from the
            // same value.
            overview.set_day(dayNumber(day.day));
        }
    return request;
}

// Unlike the daily overview there is exactly one entry per device, stamped with the record's own
// time and without a day number.
tovra::PublishSentivarOverviewTotalsRequest
makePublishSentivarOverviewTotalsRequest(const std::vector<taliso::DeviceDetectionStatisticsTotal>& statistics)
{
    tovra::PublishSentivarOverviewTotalsRequest request;
    for (const taliso::DeviceDetectionStatisticsTotal& device : statistics)
    {
        auto& totals = *request.add_overviews();
        *totals.mutable_occurred() = requireUtcTime(device.time);
        totals.set_source_uuid(uuidText(device.deviceUuid));
        setDetectionCounters(device.counters, totals);
    }
    return request;
}

// Serves all client tasks, whose request types share the expiration and target fields by name. The
// target field is a list, but a request made here always names a single computer.
template <typename Request>
Request makeClientTaskRequest(const boost::uuids::uuid& computer, utils::TimePoint expiration)
{
    Request request;
    *request.mutable_expiration() = requireUtcTime(expiration);
    request.add_target_uuids(uuidText(computer));
    return request;
}

// The template's body is in this source file, so other source files can link only against the
// types instantiated here. A new kind of client task needs its own line, or the build fails at the
// link step.
template tovra::ShutdownClientsRequest makeClientTaskRequest(const boost::uuids::uuid&, utils::TimePoint);
template tovra::LogoutClientsRequest makeClientTaskRequest(const boost::uuids::uuid&, utils::TimePoint);
template tovra::RebootClientsRequest makeClientTaskRequest(const boost::uuids::uuid&, utils::TimePoint);
template tovra::ScanClientsRequest makeClientTaskRequest(const boost::uuids::uuid&, utils::TimePoint);
template tovra::CreateProbelogLogOnClientsRequest makeClientTaskRequest(const boost::uuids::uuid&, utils::TimePoint);
template tovra::IsolateClientsRequest makeClientTaskRequest(const boost::uuids::uuid&, utils::TimePoint);
template tovra::ReintegrateClientsRequest makeClientTaskRequest(const boost::uuids::uuid&, utils::TimePoint);

// Blank text is not mapped to the nil uuid here, so a reply without a task id is not mistaken for
// a created task.
boost::uuids::uuid toTaskUuid(const std::string& taskUuid)
{
    return utils::parseUuid(taskUuid);
}

}  // namespace console
