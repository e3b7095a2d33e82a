#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/Ticks.h"

namespace da
{
struct ModuleFilteringRule;
struct ModuleNameAndSize;
struct ModuleOrigins;
struct ModuleTypeFlags;
}  // namespace da

namespace da
{

// Executables and module details, safety marking and module hashes. The calling rules are those of DataAreas.
class IModuleDetailsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IModuleDetailsData() = default;

    // Executables and module details, safety marking and module hashes.
    // Replaces the groups and computers the module's safe flag applies to with these, in one transaction.
    virtual void updateTargetsForModuleSafeFlag(std::int64_t moduleId, const std::vector<std::int32_t>& groupIds) = 0;
    // Where the module came from as seen on these computers: the web addresses, e-mails and executables
    // that brought it, and the executables it wrote. Nothing is read for an empty list.
    virtual ModuleOrigins getModuleOrigins(std::int64_t moduleId, const std::vector<std::int32_t>& computerIds) = 0;
    // The module's type flags; none for a module that is not stored.
    virtual std::optional<ModuleTypeFlags> getModuleTypeFlags(std::int64_t moduleId) = 0;
    // The module's file name and file size; none for a module that is not stored.
    virtual std::optional<ModuleNameAndSize> getModuleNameAndSize(std::int64_t moduleId) = 0;
    // The computer the process ran on; none for a process that is not stored.
    virtual std::optional<std::int32_t> getComputerIdForProcess(std::int64_t processId) = 0;
    // The rule wizard's data of the module in the group, its event shares counted on these computers;
    // none for a module that is not stored.
    virtual std::optional<ModuleFilteringRule> getModuleFilteringRule(std::int64_t moduleId, std::int32_t groupId,
                                                                      const std::vector<std::int32_t>& computerIds) = 0;
};

}  // namespace da
