/*
 * Translates an incident's objects between this database's ids and their cloud identities, and
 * writes the identities as schema messages. On the way out, collectIncidentObjects looks up each
 * reference through collectOne, gathers the results in sets, and toIncidentObjects turns the sets
 * into messages. On the way in, toRelatedObjects looks up the identities of a cloud incident and
 * returns database ids with the time they were added. A lookup that finds nothing drops the object
 * and the rest go on, while an exception from data access ends the whole call.
 */
#include "cloud/incidents/IncidentObjects.h"

#include <cstring>
#include <ctime>

#include "Microservices/IncidentManagement/incidents_common.pb.h"
#include "cloud/incidents/IncidentManagementRecords.h"
#include "cloud/incidents/IncidentWireMapping.h"
#include "common/utils/Ticks.h"
#include "common/utils/UuidText.h"
#include "db/access/Alarm.h"
#include "db/access/IAlarmDetailsData.h"
#include "db/access/IAlarmLookupsData.h"
#include "db/access/IAlarmRecordsData.h"
#include "db/access/IComputersData.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/IProcessesData.h"
#include "db/access/IncidentRelatedObject.h"
#include "db/access/Machine.h"

namespace kelvo_incidents
{

namespace
{

// Does one lookup for the reference and inserts into the set that matches its kind. The sets
// absorb repeats, so callers need not remove duplicates first.
void collectOne(const IncidentObjectSources& sources, std::int64_t id, ah::DatabaseObjectType type,
                IncidentObjects& objects)
{
    switch (type)
    {
    case ah::DatabaseObjectType::Executable: {
        if (std::optional<utils::UniqueModuleIdentifier> identifier = sources.modules.getModuleHash(id))
            objects.modules.insert(std::move(*identifier));
        break;
    }
    case ah::DatabaseObjectType::Alarm: {
        // The lookup takes a 32-bit id, as the computer lookup does, so the reference's id must
        // fit; executables and processes use all 64 bits. The computer's UUID goes first in the
        // pair, and toIncidentObjects relies on that order.
        if (const std::optional<da::Alarm> alarm = sources.alarms.getAlarm(static_cast<std::int32_t>(id)))
            objects.indicators.insert({alarm->computerUuid, alarm->uuid});
        break;
    }
    case ah::DatabaseObjectType::Computer: {
        const std::optional<da::Machine> machine = sources.computers.getMachine(static_cast<std::int32_t>(id));
        // A computer can be found and still have no UUID; it then has no cloud identity to send.
        if (machine && machine->uuid)
            objects.devices.insert(*machine->uuid);
        break;
    }
    case ah::DatabaseObjectType::Process:
        if (const auto process = sources.processes.getProcessKelvoUuidById(id))
            objects.processes.insert(*process);
        break;
    default:
        break;
    }
}

// The time is cut to whole seconds and stored as UTC. With 100-ns ticks, 15,000,000 gives
// 1970-01-01 00:00:01, while 9,999,999 gives zero seconds and so no time.
da::IncidentRelatedObject relatedObject(std::int64_t id, ah::DatabaseObjectType type, std::int64_t addedTicks)
{
    da::IncidentRelatedObject object;
    object.objectId = id;
    object.objectType = type;
    // A time before 1970 or none at all is left as no time.
    if (const std::time_t seconds = static_cast<std::time_t>(addedTicks / utils::kTicksPerSecond); seconds > 0)
        gmtime_r(&seconds, &object.timestamp);
    return object;
}

}  // namespace

std::vector<da::IncidentRelatedObject> toRelatedObjects(const RelatedObjectSources& sources,
                                                        const IncidentDetail& details)
{
    // A vector, not a set: an object that the details list twice appears twice in the result.
    std::vector<da::IncidentRelatedObject> objects;
    for (const auto& [added, device] : details.devices)
        if (const std::optional<std::int32_t> id = sources.computers.getMachineByUuid(device))
            objects.push_back(relatedObject(*id, ah::DatabaseObjectType::Computer, added));
    for (const auto& [added, detection] : details.indicators)
        if (const std::optional<std::int32_t> id = sources.alarms.getAlarmByUuid(detection))
            objects.push_back(relatedObject(*id, ah::DatabaseObjectType::Alarm, added));
    // An id of zero or less counts as not found.
    for (const auto& [added, process] : details.processes)
        if (const std::optional<std::int64_t> id = sources.processes.getProcessIdByKelvoUuid(process); id && *id > 0)
            objects.push_back(relatedObject(*id, ah::DatabaseObjectType::Process, added));
    for (const auto& [added, module] : details.modules)
        if (!module.empty())
            if (const std::optional<std::int64_t> id = sources.modules.getModuleIdByHash(module))
                objects.push_back(relatedObject(*id, ah::DatabaseObjectType::Executable, added));
    return objects;
}

IncidentObjects collectIncidentObjects(const IncidentObjectSources& sources,
                                       const std::vector<std::pair<std::int64_t, ah::DatabaseObjectType>>& references)
{
    IncidentObjects objects;
    // The kind belongs to the key: computer 5 named twice gives one device, while computer 5 and
    // process 5 are looked up as two objects.
    for (const auto& [id, type] : references)
        collectOne(sources, id, type, objects);
    return objects;
}

IncidentObjects collectIncidentObjects(const IncidentObjectSources& sources,
                                       const std::vector<da::IncidentRelatedObject>& references)
{
    IncidentObjects objects;
    // Only the id and kind are read; the reference's timestamp does not reach the cloud.
    for (const da::IncidentRelatedObject& reference : references)
        collectOne(sources, reference.objectId, reference.objectType, objects);
    return objects;
}

void toIncidentObjects(const IncidentObjects& objects, std::vector<wire::IncidentObject>& messages)
{
    // reserve takes the total capacity, so the messages already present are counted: 3 present, 2
    // devices and 1 module reserve 6.
    messages.reserve(messages.size() + objects.devices.size() + objects.indicators.size() + objects.processes.size() +
                     objects.modules.size());
    // The kinds follow a fixed order, but within a kind the order is that of an unordered set and
    // must not be relied on.
    for (const boost::uuids::uuid& device : objects.devices)
        messages.emplace_back().set_device_id(utils::toUuidString(device));
    for (const auto& [computer, detection] : objects.indicators)
    {
        auto* indicator = messages.emplace_back().mutable_indicator_v2();
        indicator->set_indicator_id(utils::toUuidString(detection));
        indicator->set_device_id(utils::toUuidString(computer));
    }
    for (const da::KelvoProcessIdentifier& process : objects.processes)
    {
        auto* message = messages.emplace_back().mutable_process();
        message->set_device_id(utils::toUuidString(process.computerUuid()));
        // The process UUID travels as 16 raw bytes, unlike the device ids, which are text. The
        // explicit length keeps zero bytes from ending the string; processUuidBytes accepts
        // exactly this length.
        message->mutable_process_id()->set_process_uuid(
            std::string(reinterpret_cast<const char*>(process.bytes.data()), 16));
    }
    for (const utils::UniqueModuleIdentifier& module : objects.modules)
    {
        // Appended before the check, so the number of new messages equals the number of objects
        // even when a module is empty.
        wire::IncidentObject& message = messages.emplace_back();
        // A module known by neither digest names nothing: the object stays empty rather than naming a zero hash.
        if (!module.empty())
            writeHash({module.sha1, module.sha256}, *message.mutable_module_hash());
    }
}

}  // namespace kelvo_incidents
