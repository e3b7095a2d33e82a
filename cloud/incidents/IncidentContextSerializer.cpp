#include "cloud/incidents/IncidentContextSerializer.h"

#include <ctime>

#include "cloud/incidents/IncidentWireMapping.h"
#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/utils/UuidText.h"

namespace kelvo_incidents
{

namespace
{

constexpr std::int64_t ContextTicksPerSecond = 10'000'000;

void setTicks(google::protobuf::Timestamp& time, std::int64_t ticks)
{
    time.set_seconds(ticks / ContextTicksPerSecond);
    time.set_nanos(static_cast<std::int32_t>((ticks % ContextTicksPerSecond) * 100));
}

// The broken-down time is UTC, whatever the server's zone; a time the conversion refuses stays unset.
void setCalendarTime(const std::optional<std::tm>& calendar, google::protobuf::Timestamp& (*field)(wire::ModuleData::Details&),
                     wire::ModuleData::Details& details)
{
    if (!calendar)
        return;
    std::tm copy = *calendar;
    const std::time_t seconds = ::timegm(&copy);
    if (seconds == static_cast<std::time_t>(-1))
        return;
    google::protobuf::Timestamp& time = field(details);
    time.set_seconds(seconds);
    time.set_nanos(0);
}

std::string moduleLogId(const utils::UniqueModuleIdentifier& identifier)
{
    if (identifier.sha1)
        return utils::toHexString(identifier.sha1->data(), identifier.sha1->size(), false);
    if (identifier.sha256)
        return utils::toHexString(identifier.sha256->data(), identifier.sha256->size(), false);
    return "empty";
}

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

template <typename Setter>
void setIfPresent(const std::optional<std::string>& value, Setter&& setter)
{
    if (value)
        setter(toValidUtf8(*value));
}

template <typename Request>
void serializeContext(const IncidentContext& context, Request& request, IReporting& reporting)
{
    for (const utils::UniqueModuleIdentifier& identifier : context.incidentModules)
    {
        const ModuleContext* module = context.findModule(identifier);
        if (module == nullptr)
        {
            reporting.error("Incident context - could not serialize module with ID: {}", moduleLogId(identifier));
            continue;
        }
        serializeModule(*request.add_incident_objects_data()->mutable_module_data(), *module);
    }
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
}

}  // namespace

const ModuleContext* IncidentContext::findModule(const utils::UniqueModuleIdentifier& identifier) const
{
    for (const ModuleContext& module : modules)
        if (module.identifier.matches(identifier))
            return &module;
    return nullptr;
}

void serializeHash(detections::Hash& hash, const utils::UniqueModuleIdentifier& identifier)
{
    writeHash({identifier.sha1, identifier.sha256}, hash);
}

void serializeModule(wire::ModuleData& data, const ModuleContext& module)
{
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
    setCalendarTime(
        module.firstSeen, [](wire::ModuleData::Details& d) -> google::protobuf::Timestamp& { return *d.mutable_first_seen(); },
        details);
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

void serializeProcess(wire::ProcessData& data, const ProcessContext& process)
{
    data.set_device_uuid(utils::toUuidString(process.identifier.computerUuid()));
    data.set_process_uuid(utils::toUuidString(process.identifier.processUuid()));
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
    if (process.timeEnded)
        setTicks(*details.mutable_time_ended(), *process.timeEnded);
    if (process.module)
        serializeModule(*details.mutable_module(), *process.module);
    for (const ModuleContext& library : process.loadedLibraries)
        serializeModule(*details.add_loaded_libraries(), library);
}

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
