#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/identifiers/UniqueModuleIdentifier.h"

namespace utils
{

// Values by module, where a module may be known by its SHA-1, its SHA-256 or both: an identifier finds
// the entry that shares its SHA-256 or, failing that, its SHA-1. An identifier without any digest finds
// nothing and is never stored.
template <typename T>
class ModuleHashMap
{
public:
    T* find(const UniqueModuleIdentifier& key)
    {
        const std::optional<std::size_t> index = indexOf(key);
        return index ? &m_values[*index] : nullptr;
    }
    const T* find(const UniqueModuleIdentifier& key) const
    {
        const std::optional<std::size_t> index = indexOf(key);
        return index ? &m_values[*index] : nullptr;
    }

    // The entry the key finds, or a new one holding value; null for a key without any digest. A new entry
    // is found by each of the key's digests that no other entry answers to already. Entries never move, so
    // a returned pointer stays good while the map lives.
    T* insertIfAbsent(const UniqueModuleIdentifier& key, T value = T{})
    {
        if (T* existing = find(key))
            return existing;
        if (key.empty())
            return nullptr;
        const std::size_t index = m_values.size();
        m_values.push_back(std::move(value));
        if (key.sha256)
            m_bySha256.try_emplace(digestKey(*key.sha256), index);
        if (key.sha1)
            m_bySha1.try_emplace(digestKey(*key.sha1), index);
        return &m_values[index];
    }

    std::size_t size() const noexcept { return m_values.size(); }
    bool empty() const noexcept { return m_values.empty(); }

private:
    template <std::size_t N>
    static std::string digestKey(const std::array<std::uint8_t, N>& digest)
    {
        return std::string(reinterpret_cast<const char*>(digest.data()), N);
    }

    std::optional<std::size_t> indexOf(const UniqueModuleIdentifier& key) const
    {
        if (key.sha256)
            if (auto found = m_bySha256.find(digestKey(*key.sha256)); found != m_bySha256.end())
                return found->second;
        if (key.sha1)
            if (auto found = m_bySha1.find(digestKey(*key.sha1)); found != m_bySha1.end())
                return found->second;
        return std::nullopt;
    }

    std::deque<T> m_values;
    std::unordered_map<std::string, std::size_t> m_bySha1;
    std::unordered_map<std::string, std::size_t> m_bySha256;
};

}  // namespace utils
