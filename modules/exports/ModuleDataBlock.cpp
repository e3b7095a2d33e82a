#include "modules/exports/ModuleDataBlock.h"

#include <utility>

#include "modules/framework/ModuleCoreHolder.h"
#include "modules/framework/ProcessFramework.h"
#include "platform/modules/ModuleArguments.h"

namespace korvan_modules_framework
{

namespace kmf = korvan_modules_framework;

ModuleDataBlock::ModuleDataBlock(ModuleDataBlock&& other) noexcept
    : m_core(std::move(other.m_core)),
      m_coreHandle(other.m_coreHandle),
      m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0))
{
}

ModuleDataBlock& ModuleDataBlock::operator=(ModuleDataBlock&& other) noexcept
{
    if (this != &other)
    {
        release();
        m_core = std::move(other.m_core);
        m_coreHandle = other.m_coreHandle;
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

ModuleDataBlock::~ModuleDataBlock()
{
    release();
}

void ModuleDataBlock::release() noexcept
{
    if (m_data != nullptr && m_core)
        m_core->call(kmf::core_message::kReleaseResource, {m_coreHandle, kmf::slot(m_data)});
    m_data = nullptr;
    m_size = 0;
    m_core.reset();
}

}  // namespace korvan_modules_framework
