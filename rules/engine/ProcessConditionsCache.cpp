#include "rules/engine/ProcessConditionsCache.h"

namespace rules
{

ProcessConditionsCache::ProcessConditionsCache() : m_processes(8)
{
    m_processes.max_load_factor(1.0f);
}

std::optional<std::uint8_t> ProcessConditionsCache::find(std::int64_t processKey, std::uint32_t index) const
{
    auto process = m_processes.find(processKey);
    if (process == m_processes.end())
        return std::nullopt;
    auto result = process->second.find(index);
    if (result == process->second.end())
        return std::nullopt;
    return result->second;
}

void ProcessConditionsCache::store(std::int64_t processKey, std::uint32_t index, std::uint8_t value)
{
    m_processes[processKey].try_emplace(index, value);
}

void ProcessConditionsCache::touch(std::int64_t processKey)
{
    m_processes.try_emplace(processKey);
}

}  // namespace rules
