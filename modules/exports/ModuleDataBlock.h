#pragma once

#include <cstdint>
#include <memory>

namespace korvan_modules_framework
{

class ModuleCoreHolder;

// A resource block a module lends to the host; valid until released (message 3033). Moved, never copied.
class ModuleDataBlock
{
public:
    ModuleDataBlock() = default;
    ModuleDataBlock(std::shared_ptr<ModuleCoreHolder> core, std::uint64_t coreHandle, const std::uint8_t* data,
                    std::uint32_t size) noexcept
        : m_core(std::move(core)), m_coreHandle(coreHandle), m_data(data), m_size(size)
    {
    }
    ModuleDataBlock(ModuleDataBlock&& other) noexcept;
    ModuleDataBlock& operator=(ModuleDataBlock&& other) noexcept;
    ModuleDataBlock(const ModuleDataBlock&) = delete;
    ModuleDataBlock& operator=(const ModuleDataBlock&) = delete;
    ~ModuleDataBlock();

    const std::uint8_t* data() const noexcept { return m_data; }
    std::uint32_t size() const noexcept { return m_size; }
    explicit operator bool() const noexcept { return m_data != nullptr; }

    void release() noexcept;

private:
    std::shared_ptr<ModuleCoreHolder> m_core;
    std::uint64_t m_coreHandle = 0;
    const std::uint8_t* m_data = nullptr;
    std::uint32_t m_size = 0;
};

}  // namespace korvan_modules_framework
