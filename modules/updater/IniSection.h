#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ini
{
// The hash a name is looked up by: CRC-32 (reflected, 0xEDB88320, all ones in, complemented out) over the low byte
// of each UTF-16 unit, upper-casing a-z and skipping double quotes, up to the first unit whose low byte is 0.
std::uint32_t nameHash(std::u16string_view name) noexcept;

// Whether two section or key names are the same: equal hashes and equal names without regard to case, where one
// leading double quote is skipped and a double quote ends a name.
bool namesMatch(std::u16string_view a, std::uint32_t aHash, std::u16string_view b, std::uint32_t bHash) noexcept;

// The decimal integer a value begins with, as the C library reads it: blanks, a sign, digits; 0 without digits.
std::int32_t parseInteger(std::u16string_view text) noexcept;

struct IniEntry
{
    std::u16string key;
    std::u16string value;
    std::uint32_t keyHash = 0;
};

// One "[name]" of a profile file with its entries in file order.
class IniSection
{
public:
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

    explicit IniSection(std::u16string_view name);

    const std::u16string& name() const noexcept { return m_name; }
    std::uint32_t nameHash() const noexcept { return m_nameHash; }
    std::size_t size() const noexcept { return m_entries.size(); }

    // The entry's index, or kNotFound.
    std::size_t find(std::u16string_view key) const noexcept;
    // Null past the last entry.
    const char16_t* keyAt(std::size_t index) const noexcept;
    const char16_t* valueAt(std::size_t index) const noexcept;
    // The stored value, or the default.
    const char16_t* getString(std::u16string_view key, const char16_t* defaultValue) const noexcept;
    std::int32_t getInt(std::u16string_view key, std::int32_t defaultValue) const noexcept;
    // False when the key is absent.
    bool remove(std::u16string_view key);
    // An equal value changes nothing; another value replaces it; a new key is appended.
    bool set(std::u16string_view key, std::u16string_view value);

private:
    std::u16string m_name;
    std::uint32_t m_nameHash;
    std::vector<std::unique_ptr<IniEntry>> m_entries;
};

}  // namespace ini
