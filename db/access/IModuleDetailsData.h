#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/Ticks.h"

namespace da
{
struct ModuleFilteringRule;
struct ModuleOrigins;
}  // namespace da

namespace da
{

// Executables and module details, safety marking and module hashes. The calling rules are those of IDataAccess.
class IModuleDetailsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IModuleDetailsData() = default;

    // Executables and module details, safety marking and module hashes.
    // Replaces the groups and computers the module's safe flag applies to with these, in one transaction.
    virtual bool updateTargetsForModuleSafeFlag(std::int64_t moduleId, const std::vector<std::int32_t>& groupIds) = 0;
    // Where the module came from as seen on these computers: the web addresses, e-mails and executables
    // that brought it, and the executables it wrote. Nothing is read for an empty list.
    virtual bool getModuleOrigins(std::int64_t moduleId, const std::vector<std::int32_t>& computerIds,
                                  ModuleOrigins* origins) = 0;
    // The module's type flags (none when not stored for it); false for a module that is not stored.
    virtual bool getModuleTypeFlags(std::int64_t moduleId, std::optional<std::uint32_t>* flags) = 0;
    // The module's file name and file size, each none when not stored; false for a module that is not stored.
    virtual bool getModuleNameAndSize(std::int64_t moduleId, std::optional<std::string>* name,
                                      std::optional<std::uint64_t>* size) = 0;
    // The computer the process ran on; false for a process that is not stored.
    virtual bool getComputerIdForProcess(std::int64_t processId, std::int32_t* computerId) = 0;
    // The rule wizard's data of rule->moduleId in rule->groupId, its event shares counted on these computers;
    // false for a module that is not stored.
    virtual bool getModuleFilteringRule(ModuleFilteringRule* rule, const std::vector<std::int32_t>& computerIds) = 0;
};

}  // namespace da
