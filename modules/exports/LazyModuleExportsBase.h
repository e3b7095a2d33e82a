#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "modules/exports/ModuleDataBlock.h"
#include "modules/exports/ModuleExportsBase.h"

namespace korvan_modules_framework
{

// Exports of a module that lives only as long as its exports objects: destroying the object closes the
// instance and drops it. Callers never keep two of these alive for the same module.
class LazyModuleExportsBase : public ModuleExportsBase
{
public:
    explicit LazyModuleExportsBase(std::shared_ptr<KorvanModuleManager> manager);
    ~LazyModuleExportsBase() override;

    // Borrows a resource block of the current instance (message 3032); none on failure or for an empty block.
    std::optional<ModuleDataBlock> fetchBlock(std::uint32_t resourceId) const;
};

}  // namespace korvan_modules_framework
