#include "web/publicapi/KelvoProcessUuids.h"

#include <unordered_map>
#include <vector>

#include "common/json/JsonObject.h"
#include "common/utils/UuidText.h"
#include "db/access/IProcessesData.h"
#include "db/access/KelvoProcessIdentifier.h"

namespace api_helper
{

bool addKelvoProcessUuids(da::IProcessesData& data, utils::JsonValue& object,
                          std::span<const std::pair<std::string_view, std::string_view>> pairs)
{
    if (!object.isObject())
        return false;
    std::vector<std::pair<std::int64_t, std::string_view>> wanted;
    for (const auto& [idMember, uuidMember] : pairs)
    {
        const utils::JsonValuePtr id = object.asObject().find(idMember);
        if (id && !id->isNull())
            wanted.emplace_back(id->asInt(), uuidMember);
    }
    if (wanted.empty())
        return true;
    std::vector<std::int64_t> ids;
    for (const auto& entry : wanted)
        ids.push_back(entry.first);
    // A process that is its own parent is asked once; the map answers both members.
    const std::unordered_map<std::int64_t, da::KelvoProcessIdentifier> identifiers =
        data.getProcessKelvoUuidsByIds(ids);
    for (const auto& [id, uuidMember] : wanted)
    {
        const auto found = identifiers.find(id);
        if (found == identifiers.end())
            return false;
        object.asObject().set(std::string(uuidMember),
                              utils::JsonValue::makeString(utils::toUuidString(found->second.processUuid())));
    }
    return true;
}

}  // namespace api_helper
