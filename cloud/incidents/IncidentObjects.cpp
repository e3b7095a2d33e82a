#include "cloud/incidents/IncidentObjects.h"

#include <cstring>

#include "Microservices/IncidentManagement/incidents_common.pb.h"
#include "cloud/incidents/IncidentWireMapping.h"
#include "common/utils/UuidText.h"

namespace kelvo_incidents
{

void toIncidentObjects(const IncidentObjects& objects, std::vector<wire::IncidentObject>& messages)
{
    messages.reserve(messages.size() + objects.devices.size() + objects.indicators.size() + objects.processes.size() +
                     objects.modules.size());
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
        message->mutable_process_id()->set_process_uuid(
            std::string(reinterpret_cast<const char*>(process.bytes.data()), 16));
    }
    for (const utils::UniqueModuleIdentifier& module : objects.modules)
    {
        wire::IncidentObject& message = messages.emplace_back();
        // A module known by neither digest names nothing: the object stays empty rather than naming a zero hash.
        if (!module.empty())
            writeHash({module.sha1, module.sha256}, *message.mutable_module_hash());
    }
}

}  // namespace kelvo_incidents
