#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/utils/TextConversion.h"

namespace rules
{

// Texts a provider derives from an object it only points to (a process, a script, a module), one
// optional entry per property index, made on the first request of the index and kept until the
// object changes or the provider is reset. An entry keeps the form of its first request, lower-cased
// or as recorded; a component never asks one index in both forms. Copied with the provider.
template <std::size_t Count>
class ProviderTextCache
{
public:
    // The stored text of the index, or else the producer's text (an std::optional<std::u16string>),
    // lower-cased per UTF-16 unit unless `caseSensitive`, stored and returned. Nothing is stored
    // when the producer declines or the index has no entry.
    template <class Producer>
    std::optional<std::u16string_view> lookup(unsigned propertyIndex, Producer&& producer, bool caseSensitive)
    {
        if (propertyIndex >= Count)
            return std::nullopt;
        std::optional<std::u16string>& entry = m_entries[propertyIndex];
        if (!entry)
        {
            std::optional<std::u16string> produced = std::forward<Producer>(producer)();
            if (!produced)
                return std::nullopt;
            if (!caseSensitive)
                utils::toLowerInPlace(*produced);
            entry = std::move(*produced);
        }
        return std::u16string_view(*entry);
    }

    bool holds(unsigned propertyIndex) const noexcept
    {
        return propertyIndex < Count && m_entries[propertyIndex].has_value();
    }

    void clear() noexcept
    {
        for (std::optional<std::u16string>& entry : m_entries)
            entry.reset();
    }

private:
    std::array<std::optional<std::u16string>, Count> m_entries{};
};

}  // namespace rules
