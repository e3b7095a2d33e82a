#include "modules/exports/LazyModuleExportsBase.h"

#include "modules/framework/KorvanModuleManager.h"
#include "platform/modules/ModuleArguments.h"

namespace korvan_modules_framework
{

namespace kmf = korvan_modules_framework;

LazyModuleExportsBase::LazyModuleExportsBase(std::shared_ptr<KorvanModuleManager> manager)
    : ModuleExportsBase(std::move(manager))
{
}

LazyModuleExportsBase::~LazyModuleExportsBase()
{
    const auto& owner = manager();
    if (!owner)
        return;
    if (const auto current = owner->instance())
    {
        // The instance is closed at once; dropping it waits for any other holder of the module lock.
        current->close();
        releaseLock();
        owner->dropInstance();
    }
}

std::optional<ModuleDataBlock> LazyModuleExportsBase::fetchBlock(std::uint32_t resourceId) const
{
    const auto current = instance();
    if (!current || !current->isOpen())
        return std::nullopt;
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    const std::uint32_t result = current->core()->call(
        kmf::core_message::kLendResource, {current->coreHandle(), 0, resourceId, kmf::slot(&data), kmf::slot(&size)});
    if (result != kmf::status::kSuccess || size == 0 || data == nullptr)
        return std::nullopt;
    return ModuleDataBlock(current->core(), current->coreHandle(), data, static_cast<std::uint32_t>(size));
}

}  // namespace korvan_modules_framework
