/*
 * Turns a gathered incident context into the protobuf messages of a create or patch request. Both
 * request types run through one template, which appends the incident's modules, then its
 * processes, then the detections. The context plays two parts: its identifier sets choose which
 * modules and processes get entries of their own, while its records also serve as a lookup for the
 * objects a detection refers to. The same module writer therefore fills top-level entries,
 * detections, executables and loaded libraries. Optional values are tested before a mutable
 * accessor is called wherever an empty submessage would otherwise appear, and text from the
 * records passes through toValidUtf8, because protobuf string fields must hold UTF-8.
 */
#include "cloud/incidents/IncidentContextSerializer.h"

#include <ctime>

#include <fmt/format.h>

#include "Microservices/DetectionsAndResponse/indicators.pb.h"
#include "cloud/incidents/IncidentWireMapping.h"
#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/utils/Ticks.h"
#include "common/utils/UuidText.h"

namespace kelvo_incidents
{

namespace
{

// Splits a tick count into whole seconds and the rest in nanoseconds; the factor 100 makes a tick
// 100 ns. At 10,000,000 ticks per second, 25,000,000 ticks give 2 seconds and 500,000,000 ns. No
// epoch is shifted here, so ticks have to count from 1970, as Timestamp does.
void setTicks(google::protobuf::Timestamp& time, std::int64_t ticks)
{
    time.set_seconds(ticks / utils::kTicksPerSecond);
    time.set_nanos(static_cast<std::int32_t>((ticks % utils::kTicksPerSecond) * 100));
}

// The broken-down time is UTC, whatever the server's zone; a time the conversion refuses stays unset.
void setCalendarTime(const std::optional<std::tm>& calendar,
                     google::protobuf::Timestamp& (*field)(wire::ModuleData::Details&),
                     wire::ModuleData::Details& details)
{
    if (!calendar)
        return;
    // timegm may normalise the structure it is given, so it works on a copy.
    std::tm copy = *calendar;
    const std::time_t seconds = ::timegm(&copy);
    // -1 is how timegm reports failure. It is also the valid value for one second before 1970,
    // which therefore stays unset too.
    if (seconds == static_cast<std::time_t>(-1))
        return;
    // The accessor creates the submessage, so it is called only once the conversion has succeeded;
    // called earlier, it would leave a present timestamp of zero for a time that is not known.
    google::protobuf::Timestamp& time = field(details);
    time.set_seconds(seconds);
    time.set_nanos(0);
}

// Names a module in log lines by one digest, SHA-1 before SHA-256, or by a fixed word when it has
// neither.
std::string moduleLogId(const utils::UniqueModuleIdentifier& identifier)
{
    if (identifier.sha1)
        return utils::toHexString(identifier.sha1->data(), identifier.sha1->size(), false);
    if (identifier.sha256)
        return utils::toHexString(identifier.sha256->data(), identifier.sha256->size(), false);
    return "empty";
}

// Stored numbers other than 1 to 3 become UNKNOWN, so a new kind in the database does not stop the
// request.
wire::ModuleData::Details::WhitelistType toWhitelistType(std::int32_t type)
{
    switch (type)
    {
    case 1:
        return wire::ModuleData::Details::WHITELIST_TYPE_SCANNER;
    case 2:
        return wire::ModuleData::Details::WHITELIST_TYPE_CLOUD;
    case 3:
        return wire::ModuleData::Details::WHITELIST_TYPE_CERT;
    default:
        return wire::ModuleData::Details::WHITELIST_TYPE_UNKNOWN;
    }
}

// Calls the setter only for a value that exists, which leaves the field unset for a missing one. A
// present but empty text still reaches the setter. The setter receives a string of its own and may
// move it into the message.
template <typename Setter>
void setIfPresent(const std::optional<std::string>& value, Setter&& setter)
{
    if (value)
        setter(toValidUtf8(*value));
}

// Several alarm kinds share a wire type: 2 and 3 are both THREAT, 4 and 8 both HIPS. Numbers
// without a case, such as 6, become UNKNOWN. packDetails switches on the same numbers to pick the
// message, so a new kind needs a case in both.
wire::IndicatorType toIndicatorType(std::int32_t alarmType)
{
    switch (alarmType)
    {
    case 1:
        return wire::INDICATOR_TYPE_EDR_RULE;
    case 2:
    case 3:
        return wire::INDICATOR_TYPE_THREAT;
    case 4:
    case 8:
        return wire::INDICATOR_TYPE_HIPS;
    case 5:
        return wire::INDICATOR_TYPE_FIREWALL;
    case 7:
        return wire::INDICATOR_TYPE_FILTERED_WEBSITES;
    default:
        return wire::INDICATOR_TYPE_UNKNOWN;
    }
}

// The bands are inclusive and leave no gap between 1 and 100: 39 is LOW, 40 is MEDIUM, 69 is still
// MEDIUM and 70 is HIGH. Zero, negative scores and anything above 100 are UNKNOWN.
wire::IndicatorSeverity toIndicatorSeverity(std::int32_t score)
{
    if (score >= 1 && score <= 39)
        return wire::INDICATOR_SEVERITY_LOW;
    if (score >= 40 && score <= 69)
        return wire::INDICATOR_SEVERITY_MEDIUM;
    if (score >= 70 && score <= 100)
        return wire::INDICATOR_SEVERITY_HIGH;
    return wire::INDICATOR_SEVERITY_UNKNOWN;
}

// Takes the accessor as a member pointer, so that one function serves the three MAC fields.
void setMac(const std::optional<MacAddressValue>& mac,
            detections::MacAddress* (detections::FirewallIndicator::*field)(), detections::FirewallIndicator& indicator)
{
    if (!mac)
        return;
    // This call makes the field present, which is why the missing address was ruled out above.
    detections::MacAddress* message = (indicator.*field)();
    message->set_value(mac->value);
    message->set_eui64(mac->eui64);
}

// The first 16 bytes of the identifier, raw. Elsewhere in these messages process UUIDs are written
// as text through toUuidString, so the two forms must not be exchanged.
std::string processUuidBytesOf(const da::KelvoProcessIdentifier& process)
{
    return std::string(reinterpret_cast<const char*>(process.bytes.data()), 16);
}

detections::RuleBasedIndicator ruleIndicator(const IndicatorDetailsContext& details,
                                             const std::optional<utils::UniqueModuleIdentifier>& module)
{
    detections::RuleBasedIndicator indicator;
    indicator.set_rule_id(static_cast<std::int32_t>(details.ruleId));
    setIfPresent(details.ruleName, [&](std::string text) { indicator.set_name(std::move(text)); });
    setIfPresent(details.ruleCategory, [&](std::string text) { indicator.set_category(std::move(text)); });
    // The GUID is sent as its 16 raw bytes, not as text.
    if (details.ruleGuid)
        indicator.set_rule_guid(std::string(reinterpret_cast<const char*>(details.ruleGuid->data()), 16));
    if (details.processSignType)
        indicator.set_process_sign_type(static_cast<detections::ProcessSignType>(*details.processSignType));
    // Created without a condition, so the reputation block is present even when none of its values
    // is known; each value inside is still set only if it exists.
    detections::Repunet& repunet = *indicator.mutable_repunet();
    if (details.reputationAge)
        repunet.set_age(*details.reputationAge);
    if (details.reputationValue)
        repunet.set_reputation(*details.reputationValue);
    if (details.reputationStatus)
        repunet.set_status(*details.reputationStatus);
    if (details.reputationVolume)
        repunet.set_volume(static_cast<std::uint64_t>(*details.reputationVolume));
    // The module comes from the detection itself and not from the rule's details, hence the
    // separate parameter.
    if (module)
        serializeHash(*repunet.mutable_module_hash(), *module);
    return indicator;
}

detections::MalwareIndicator malwareIndicator(const IndicatorDetailsContext& details, std::int32_t alarmType)
{
    detections::MalwareIndicator indicator;
    // Alarm kinds 2 and 3 share this message and the THREAT type; the original number kept here
    // lets the receiver tell them apart.
    indicator.set_indicator_type(static_cast<std::uint32_t>(alarmType));
    if (details.trigger)
        indicator.set_trigger(*details.trigger);
    if (details.scannerAction)
        indicator.set_scanner_action(toScannerAction(*details.scannerAction));
    indicator.set_action_deferred(details.actionDeferred);
    // kindNumber has a different meaning for each kind of alarm: malware type here, event id in
    // firewallIndicator and status in blockedAddressIndicator.
    if (details.kindNumber)
        indicator.set_malware_type(*details.kindNumber);
    setIfPresent(details.threatName, [&](std::string text) { indicator.set_malware_name(std::move(text)); });
    if (details.scannerId)
        indicator.set_scanner_id(*details.scannerId);
    if (details.scannerObjectType)
        indicator.set_scanner_object_type(*details.scannerObjectType);
    setIfPresent(details.uri, [&](std::string text) { indicator.set_uri(std::move(text)); });
    // This digest comes from the malware details, which are separate from the module the detection
    // names; that one is written by serializeDetection.
    if (details.malwareModule)
        serializeHash(*indicator.mutable_module_hash(), *details.malwareModule);
    return indicator;
}

// Only numeric addresses are read: a host name in a detection is never looked up on the request's thread.
detections::FirewallIndicator firewallIndicator(const IndicatorDetailsContext& details)
{
    detections::FirewallIndicator indicator;
    if (details.kindNumber)
        indicator.set_event_id(static_cast<std::uint32_t>(*details.kindNumber));
    if (details.protocol)
        indicator.set_protocol(*details.protocol);
    if (details.firewallFlags)
        indicator.set_flags(*details.firewallFlags);
    setIfPresent(details.threatName, [&](std::string text) { indicator.set_threat_name(std::move(text)); });
    // An address that toWireAddress cannot convert leaves its field unset, and the rest of the
    // message is still filled. The address family is taken from the source address; the
    // destination below contributes its bytes alone.
    if (details.sourceAddress)
        if (const auto address = toWireAddress(*details.sourceAddress))
        {
            indicator.set_src_address(address->bytes);
            indicator.set_address_family(address->family);
        }
    if (details.sourcePort)
        indicator.set_src_port(*details.sourcePort);
    if (details.destinationAddress)
        if (const auto address = toWireAddress(*details.destinationAddress))
            indicator.set_dst_address(address->bytes);
    if (details.destinationPort)
        indicator.set_dst_port(*details.destinationPort);
    // Each call passes the accessor of its target field, and an absent MAC leaves that field
    // unset.
    setMac(details.sourceMac, &detections::FirewallIndicator::mutable_src_mac, indicator);
    setMac(details.destinationMac, &detections::FirewallIndicator::mutable_dst_mac, indicator);
    setMac(details.arpMac, &detections::FirewallIndicator::mutable_arp_mac, indicator);
    return indicator;
}

detections::BlockedAddressIndicator blockedAddressIndicator(const IndicatorDetailsContext& details)
{
    detections::BlockedAddressIndicator indicator;
    if (details.kindNumber)
        indicator.set_status(static_cast<std::uint32_t>(*details.kindNumber));
    setIfPresent(details.url, [&](std::string text) { indicator.set_url(std::move(text)); });
    setIfPresent(details.referrer, [&](std::string text) { indicator.set_referrer(std::move(text)); });
    // The blocked address and its port are carried in the source fields of the shared details
    // record.
    if (details.sourceAddress)
        if (const auto address = toWireAddress(*details.sourceAddress))
        {
            indicator.set_address(address->bytes);
            indicator.set_address_family(address->family);
        }
    if (details.sourcePort)
        indicator.set_port(*details.sourcePort);
    return indicator;
}

// Packs the message that fits the alarm kind into a protobuf Any. PackFrom stores the message's
// type name beside its bytes, which is how the receiver knows what to unpack.
void packDetails(wire::IndicatorData::Details& details, const IndicatorContext& indicator)
{
    // The accessor already makes the field present, so the default case has to clear it again.
    google::protobuf::Any& original = *details.mutable_original_data();
    switch (indicator.alarmType)
    {
    case 1:
        original.PackFrom(ruleIndicator(indicator.details, indicator.moduleIdentifier));
        break;
    case 2:
    case 3:
        original.PackFrom(malwareIndicator(indicator.details, indicator.alarmType));
        break;
    case 4: {
        detections::ExploitIndicator exploit;
        // Without a target process the message is packed empty: its type still tells the receiver
        // that this is an exploit detection.
        if (indicator.targetProcess)
            exploit.mutable_target_process_id()->set_process_uuid(processUuidBytesOf(*indicator.targetProcess));
        original.PackFrom(exploit);
        break;
    }
    case 5:
        original.PackFrom(firewallIndicator(indicator.details));
        break;
    case 7:
        original.PackFrom(blockedAddressIndicator(indicator.details));
        break;
    case 8: {
        detections::CryptoBlockerIndicator crypto;
        // The same targetProcess that kind 4 writes as the target is the victim here.
        if (indicator.targetProcess)
            crypto.mutable_victim_process_id()->set_process_uuid(processUuidBytesOf(*indicator.targetProcess));
        setIfPresent(indicator.details.threatName, [&](std::string text) { crypto.set_threat_name(std::move(text)); });
        original.PackFrom(crypto);
        break;
    }
    default:
        // No indicator message for this kind: the field stays unset.
        details.clear_original_data();
        break;
    }
}

// Writes one detection with its details. The detection holds only identifiers of its module and
// process; their records are looked up in the context, which must therefore be completely gathered
// before this runs.
void serializeDetection(wire::IndicatorData& data, const IndicatorContext& indicator, const IncidentContext& context,
                        IReporting& reporting)
{
    data.set_id(utils::toUuidString(indicator.detectionUuid));
    data.set_source_id(utils::toUuidString(indicator.computerUuid));
    data.set_type(toIndicatorType(indicator.alarmType));
    data.set_severity(toIndicatorSeverity(indicator.severityScore));
    setTicks(*data.mutable_occurred(), indicator.occurred);
    setTicks(*data.mutable_triggered(), indicator.triggered);
    data.set_user(toValidUtf8(indicator.user));
    data.set_user_upn(toValidUtf8(indicator.userUpn));
    data.set_user_sid(toValidUtf8(indicator.userSid));
    data.set_occurrences(indicator.occurrences);
    data.set_trigger_event_op_code(indicator.triggerEventOpCode);
    data.set_trigger_event_argument(toValidUtf8(indicator.triggerEventArgument));
    data.set_process_command_line(toValidUtf8(indicator.commandLine));
    data.set_trigger_event_json(toValidUtf8(indicator.triggerEventJson));
    // The raw score travels beside the band derived from it: 55 is sent as MEDIUM and as 55.
    data.set_severity_score(static_cast<std::uint32_t>(indicator.severityScore));
    // Two roles are joined as "first: second", a single one is written alone, and with neither the
    // field stays unset.
    if (indicator.firstRole && indicator.secondRole)
        data.set_user_role(toValidUtf8(fmt::format("{}: {}", *indicator.firstRole, *indicator.secondRole)));
    else if (indicator.firstRole || indicator.secondRole)
        data.set_user_role(toValidUtf8(indicator.firstRole ? *indicator.firstRole : *indicator.secondRole));
    data.set_details_version(1);

    wire::IndicatorData::Details& details = *data.mutable_details();
    packDetails(details, indicator);
    for (const auto& [id, name] : indicator.mitreTechniques)
    {
        wire::MitreField* field = details.add_mitre_fields();
        field->set_id(toValidUtf8(id));
        field->set_name(toValidUtf8(name));
    }
    // The tree is present in the message even when the detection has no nodes, for instance
    // because its process id was not found.
    wire::ProcessTree& tree = *details.mutable_process_tree();
    for (const ProcessTreeNode& node : indicator.processTree)
    {
        wire::ProcessTree::Node& message = *tree.add_nodes();
        // A node whose parent lies outside the tree has no parent UUID. It and a nil UUID both
        // leave the field unset, so the receiver sees such a node as a root.
        if (node.parentProcessUuid && !node.parentProcessUuid->is_nil())
            message.set_parent_process_uuid(utils::toUuidString(*node.parentProcessUuid));
        message.set_process_uuid(utils::toUuidString(node.processUuid));
        message.set_name(toValidUtf8(node.name));
        message.set_pid(node.pid);
        setTicks(*message.mutable_time_started(), node.timeStarted);
    }
    if (indicator.moduleIdentifier && !indicator.moduleIdentifier->empty())
    {
        // The lookup needs just one shared digest, so a detection that knows only the SHA-256
        // finds a record that holds both.
        if (const ModuleContext* module = context.findModule(*indicator.moduleIdentifier))
        {
            wire::ModuleData& moduleData = *details.mutable_module();
            serializeModule(moduleData, *module);
            // Must follow serializeModule: the detection's own sign type, popularity and
            // reputation replace the values the module record has just written. A value the
            // detection lacks is written as 0, even if the record had one. In the reverse order
            // the record's values would win.
            moduleData.set_sign_type(
                static_cast<detections::ProcessSignType>(indicator.details.processSignType.value_or(0)));
            moduleData.mutable_details()->set_popularity(indicator.modulePopularity.value_or(0));
            moduleData.set_reputation(indicator.moduleReputation.value_or(0));
        }
        else
        {
            // The detection is still sent, without its module.
            reporting.error("Incident context - could not serialize module with ID: {}",
                            moduleLogId(*indicator.moduleIdentifier));
        }
    }
    if (indicator.processIdentifier)
    {
        // A process without a record is left out here with no log line, unlike a missing module
        // above.
        const auto process = context.processes.find(*indicator.processIdentifier);
        if (process != context.processes.end())
            serializeProcess(*details.mutable_process(), process->second);
    }
}

// A template because the two request types are separate generated classes that offer the same
// add_incident_objects_data call.
template <typename Request>
void serializeContext(const IncidentContext& context, Request& request, IReporting& reporting)
{
    // Walks the incident's own identifiers and not context.modules, which also holds modules that
    // were read for detections; those are written inside their detection.
    for (const utils::UniqueModuleIdentifier& identifier : context.incidentModules)
    {
        const ModuleContext* module = context.findModule(identifier);
        if (module == nullptr)
        {
            reporting.error("Incident context - could not serialize module with ID: {}", moduleLogId(identifier));
            continue;
        }
        // The entry is added only now that the record is known to exist; added before the test, a
        // missing module would leave an empty entry in the request.
        serializeModule(*request.add_incident_objects_data()->mutable_module_data(), *module);
    }
    // Same rule as for modules: an own process without a record is logged and skipped, and the
    // remaining ones are still written.
    for (const da::KelvoProcessIdentifier& identifier : context.incidentProcesses)
    {
        const auto process = context.processes.find(identifier);
        if (process == context.processes.end())
        {
            reporting.error("Incident context - could not serialize process with ID: {}",
                            utils::toUuidString(identifier.processUuid()));
            continue;
        }
        serializeProcess(*request.add_incident_objects_data()->mutable_process_data(), process->second);
    }
    // Detections need no set of their own, since the context holds just those that were asked for
    // by the incident. They come from a vector, so their order is kept, while the order of modules
    // and processes above follows the hash sets.
    for (const IndicatorContext& indicator : context.indicators)
        serializeDetection(*request.add_incident_objects_data()->mutable_indicator_data(), indicator, context,
                           reporting);
}

}  // namespace

// A linear scan, because a match on either digest is enough and one hash key could not serve both.
// The first match is returned as a pointer into the vector, so it is valid only until modules
// changes. fetchIncidentContext also calls this while filling the vector, to keep a module from
// being stored twice.
const ModuleContext* IncidentContext::findModule(const utils::UniqueModuleIdentifier& identifier) const
{
    for (const ModuleContext& module : modules)
        if (module.identifier.matches(identifier))
            return &module;
    return nullptr;
}

// Passes both digests on as optionals, either of which may be missing. The module and process
// writers skip the call for an identifier with neither.
void serializeHash(detections::Hash& hash, const utils::UniqueModuleIdentifier& identifier)
{
    writeHash({identifier.sha1, identifier.sha256}, hash);
}

// Writes one module record, wherever it is nested. Absent optional values stay unset, which lets
// the receiver's message distinguish them from the places where a value was written;
// serializeDetection then overwrites some of these fields.
void serializeModule(wire::ModuleData& data, const ModuleContext& module)
{
    // mutable_hash would create an empty hash message, so a module without digests skips it.
    if (!module.identifier.empty())
        serializeHash(*data.mutable_hash(), module.identifier);
    data.set_name(toValidUtf8(module.name));
    setIfPresent(module.description, [&](std::string text) { data.set_description(std::move(text)); });
    if (module.reputation)
        data.set_reputation(*module.reputation);
    if (module.signType)
        data.set_sign_type(static_cast<detections::ProcessSignType>(*module.signType));
    data.set_legacy_id(static_cast<std::uint64_t>(module.moduleId));
    data.set_details_version(1);

    wire::ModuleData::Details& details = *data.mutable_details();
    if (module.whitelistType)
        details.set_whitelist_type(toWhitelistType(*module.whitelistType));
    // The accessor is handed over as a lambda and not called here, so that the timestamp comes
    // into being only if setCalendarTime has a valid time. The lambda captures nothing, which it
    // needs to convert to the plain function pointer expected.
    setCalendarTime(
        module.firstSeen,
        [](wire::ModuleData::Details& d) -> google::protobuf::Timestamp& { return *d.mutable_first_seen(); }, details);
    if (module.popularity)
        details.set_popularity(*module.popularity);
    setIfPresent(module.internalFileName, [&](std::string text) { details.set_internal_file_name(std::move(text)); });
    setIfPresent(module.companyName, [&](std::string text) { details.set_company_name(std::move(text)); });
    setIfPresent(module.productName, [&](std::string text) { details.set_product_name(std::move(text)); });
    setIfPresent(module.fileVersion, [&](std::string text) { details.set_file_version(std::move(text)); });
    setIfPresent(module.productVersion, [&](std::string text) { details.set_product_version(std::move(text)); });
    setIfPresent(module.packerName, [&](std::string text) { details.set_packer_name(std::move(text)); });
    setIfPresent(module.sfxName, [&](std::string text) { details.set_sfx_name(std::move(text)); });
    setIfPresent(module.signerName, [&](std::string text) { details.set_signer_name(std::move(text)); });
    setIfPresent(module.path, [&](std::string text) { details.set_path(std::move(text)); });
    if (module.sizeInBytes)
        details.set_size_in_bytes(*module.sizeInBytes);
    // Written in every case, whereas the blocked flag below is set only when it is known.
    details.set_marked_as_safe(module.markedAsSafe);
    if (module.blocked)
        details.set_blocked(*module.blocked);
    setCalendarTime(
        module.lastNearMissReport,
        [](wire::ModuleData::Details& d) -> google::protobuf::Timestamp& { return *d.mutable_last_nearmiss_report(); },
        details);
    for (const std::string& name : module.knownNames)
        details.add_known_names(toValidUtf8(name));
}

// Writes one process record, both for an incident's own process and inside a detection. The
// executable and the loaded libraries are nested as full module records, so a process with many
// libraries makes a correspondingly large message.
void serializeProcess(wire::ProcessData& data, const ProcessContext& process)
{
    // The identifier combines computer and process; the message carries them as two UUID texts.
    data.set_device_uuid(utils::toUuidString(process.identifier.computerUuid()));
    data.set_process_uuid(utils::toUuidString(process.identifier.processUuid()));
    // The digest of the executable is sent even if its record was not found, in which case the
    // nested module further down is absent.
    if (!process.moduleIdentifier.empty())
        serializeHash(*data.mutable_module_hash(), process.moduleIdentifier);
    data.set_command_line(toValidUtf8(process.commandLine));
    data.set_user(toValidUtf8(process.user));
    data.set_process_name(toValidUtf8(process.name));
    data.set_pid(process.pid);
    setTicks(*data.mutable_time_started(), process.timeStarted);
    data.set_details_version(1);

    wire::ProcessData::Details& details = *data.mutable_details();
    details.set_path(toValidUtf8(process.path));
    details.set_windows_shortcut(toValidUtf8(process.shortcut));
    details.set_integrity_level(toIntegrityLevel(process.integrityLevel));
    details.set_process_compromised(process.compromised);
    // The three parent fields are set together or not at all, and the dropper's below likewise, so
    // a PID never appears without its UUID and name.
    if (process.parent)
    {
        details.set_parent_pid(process.parent->pid);
        details.set_parent_process_uuid(utils::toUuidString(process.parent->processUuid));
        details.set_parent_process_name(toValidUtf8(process.parent->name));
    }
    if (process.dropper)
    {
        details.set_dropper_pid(process.dropper->pid);
        details.set_dropper_process_uuid(utils::toUuidString(process.dropper->processUuid));
        details.set_dropper_process_name(toValidUtf8(process.dropper->name));
    }
    // A process with no recorded end leaves the field unset, since a zero timestamp would read as
    // 1970.
    if (process.timeEnded)
        setTicks(*details.mutable_time_ended(), *process.timeEnded);
    if (process.module)
        serializeModule(*details.mutable_module(), *process.module);
    for (const ModuleContext& library : process.loadedLibraries)
        serializeModule(*details.add_loaded_libraries(), library);
}

// The template sits in the unnamed namespace, so callers reach it through this overload and the
// next one; a further request type would need an overload of its own.
void serializeIncidentContext(const IncidentContext& context, wire::CreateIncidentRequest& request,
                              IReporting& reporting)
{
    serializeContext(context, request, reporting);
}

void serializeIncidentContext(const IncidentContext& context, wire::PatchIncidentRequest& request,
                              IReporting& reporting)
{
    serializeContext(context, request, reporting);
}

}  // namespace kelvo_incidents
