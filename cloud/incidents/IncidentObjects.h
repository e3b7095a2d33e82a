#pragma once

#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/KelvoProcessIdentifier.h"

namespace Taliso::Common::Microservices::IncidentManagement
{
class IncidentObject;
}  // namespace Taliso::Common::Microservices::IncidentManagement

namespace da
{
class IAlarmDetailsData;
class IAlarmLookupsData;
class IAlarmRecordsData;
class IComputersData;
class IModuleInformationData;
class IProcessesData;
struct IncidentRelatedObject;
}  // namespace da

namespace kelvo_incidents
{

struct IncidentDetail;

struct UuidPairHash
{
    std::size_t operator()(const std::pair<boost::uuids::uuid, boost::uuids::uuid>& pair) const noexcept
    {
        std::size_t seed = boost::hash<boost::uuids::uuid>()(pair.first);
        boost::hash_combine(seed, pair.second);
        return seed;
    }
};

// The objects an incident concerns, by their cloud identities; each set holds an object once.
struct IncidentObjects
{
    // (the computer the detection was raised on, the detection)
    std::unordered_set<std::pair<boost::uuids::uuid, boost::uuids::uuid>, UuidPairHash> indicators;
    std::unordered_set<boost::uuids::uuid, boost::hash<boost::uuids::uuid>> devices;
    std::unordered_set<da::KelvoProcessIdentifier, da::KelvoProcessIdentifierHash> processes;
    std::unordered_set<utils::UniqueModuleIdentifier> modules;
};

// The data-access areas that name an incident's objects by their cloud identities.
struct IncidentObjectSources
{
    da::IModuleInformationData& modules;
    da::IAlarmDetailsData& alarms;
    da::IComputersData& computers;
    da::IProcessesData& processes;
};

// The cloud identities of objects the server names by database id and kind: executables, detections, computers
// and processes. Other kinds, and objects the database does not find, are skipped; errors of data access pass.
IncidentObjects collectIncidentObjects(const IncidentObjectSources& sources,
                                       const std::vector<std::pair<std::int64_t, ah::DatabaseObjectType>>& references);
IncidentObjects collectIncidentObjects(const IncidentObjectSources& sources,
                                       const std::vector<da::IncidentRelatedObject>& references);

// The data-access areas that find this database's objects by their cloud identities.
struct RelatedObjectSources
{
    da::IModuleInformationData& modules;
    da::IAlarmLookupsData& alarms;
    da::IAlarmRecordsData& computers;
    da::IProcessesData& processes;
};

// The objects of a cloud incident as this database knows them: devices, then detections, then processes, then
// modules, each at the time the service added it. Objects this database does not hold are left out; errors of
// data access pass.
std::vector<da::IncidentRelatedObject> toRelatedObjects(const RelatedObjectSources& sources,
                                                        const IncidentDetail& details);

// Appends one message per object: the devices, then the detections, then the processes, then the modules.
void toIncidentObjects(const IncidentObjects& objects,
                       std::vector<Taliso::Common::Microservices::IncidentManagement::IncidentObject>& messages);

}  // namespace kelvo_incidents
