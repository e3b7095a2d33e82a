/*
 * Turns object references into id, type and name entries. resolveObjectsInfo gathers the hashes of
 * all references, reads the matching modules in one call, then lets makeGenericObjectInfo
 * translate each reference against that map, so the conversion itself reads nothing.
 */
#include "events/incidents/ObjectsInfoResolution.h"

#include <type_traits>
#include <variant>

#include "db/access/IAlarmObjectsData.h"
#include "events/incidents/RelatedObjectWriters.h"

namespace events
{
namespace
{

constexpr std::int32_t kNoObjectType = 255;

}  // namespace

da::GenericObjectInfo makeGenericObjectInfo(const da::DbObjectAuxiliaryInfo& reference,
                                            const utils::ModuleHashMap<da::GenericObjectInfo>& modules)
{
    return std::visit(
        [&](const auto& value) -> da::GenericObjectInfo {
            using Value = std::decay_t<decltype(value)>;
            // The last branch takes every alternative not named before it, so a new one compiles
            // there only if it has id, type and displayName.
            if constexpr (std::is_same_v<Value, std::monostate>)
                return {-1, kNoObjectType, {}};
            else if constexpr (std::is_same_v<Value, da::ProcessReference>)
            {
                const da::GenericObjectInfo* module =
                    modules.find(utils::UniqueModuleIdentifier(value.digests.sha1, value.digests.sha256));
                // Process 12 with system id 340 and module a.exe gives "a.exe (340)"; with the
                // module unknown, id 12 is still listed.
                return {value.id, static_cast<std::int32_t>(ah::DatabaseObjectType::Process),
                        module ? formatProcessDisplayName(module->name, value.systemProcessId) : std::string()};
            }
            else if constexpr (std::is_same_v<Value, da::ModuleDigests>)
            {
                const da::GenericObjectInfo* module =
                    modules.find(utils::UniqueModuleIdentifier(value.sha1, value.sha256));
                // An unknown module keeps the Executable type, which tells its entry from that of
                // an empty reference, also -1.
                if (!module)
                    return {-1, static_cast<std::int32_t>(ah::DatabaseObjectType::Executable), {}};
                return {module->id, static_cast<std::int32_t>(ah::DatabaseObjectType::Executable), module->name};
            }
            else
                return {value.id, static_cast<std::int32_t>(value.type), value.displayName};
        },
        reference.value);
}

bool resolveObjectsInfo(da::IAlarmObjectsData& data, const std::vector<da::DbObjectAuxiliaryInfo>& references,
                        std::vector<da::GenericObjectInfo>* objects)
{
    std::vector<utils::UniqueModuleIdentifier> identifiers;
    identifiers.reserve(references.size());
    for (const da::DbObjectAuxiliaryInfo& reference : references)
        reference.extractHash(identifiers);
    utils::ModuleHashMap<da::GenericObjectInfo> modules;
    if (!data.getModulesIdsAndNamesByHash(identifiers, &modules))
        return false;
    // Entries already in the list stay. Empty references get an entry too, so reference i lands at
    // the old size plus i: with 3 entries present, the first goes to index 3.
    objects->reserve(objects->size() + references.size());
    for (const da::DbObjectAuxiliaryInfo& reference : references)
        objects->push_back(makeGenericObjectInfo(reference, modules));
    return true;
}

}  // namespace events
