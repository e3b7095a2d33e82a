#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Parameter strings: named values that a renderer stores beside a text id, joined by '|' with '\' escaping '\'
// and '|' inside an entry. A text entry is "${name}=text", an id entry "#{name}=decimal text id". A template's
// placeholders "${name}" are replaced by the values of the text entries.
namespace resmod
{
class ParameterList
{
public:
    void addTextIdEntry(std::u16string_view name, std::uint32_t textId);
    void addTextEntry(std::u16string_view name, std::u16string_view text);
    // None for a list without entries.
    std::optional<std::u16string> joinedText() const;
    const std::vector<std::u16string>& entries() const noexcept { return m_entries; }

private:
    std::vector<std::u16string> m_entries;
};

std::u16string joinEscaped(const std::vector<std::u16string>& entries);
// The entries of a parameter string, unescaped; an empty text gives one empty entry.
std::vector<std::u16string> splitParameterString(std::u16string_view text);
std::u16string unescapeEntry(std::u16string_view entry);
// None when the template or the parameter string is missing.
std::optional<std::u16string> expandTemplate(const char16_t* templateText, const char16_t* parameterString);
std::u16string expandPlaceholders(std::u16string_view templateText, const std::vector<std::u16string>& entries);
}  // namespace resmod
