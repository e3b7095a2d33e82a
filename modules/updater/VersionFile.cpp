#include "modules/updater/VersionFile.h"

#include "modules/updater/IniFile.h"
#include "platform/modules/ModuleText.h"

namespace updater
{
namespace
{
bool sameProfileName(std::string_view a, std::string_view b)
{
    const std::u16string wideA = korvan_modules_framework::utf8ToUtf16(a);
    const std::u16string wideB = korvan_modules_framework::utf8ToUtf16(b);
    return ini::namesMatch(wideA, ini::nameHash(wideA), wideB, ini::nameHash(wideB));
}

// A value enclosed in double quotes is read without them.
std::string unquotedValue(std::u16string_view value)
{
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
        value = value.substr(1, value.size() - 2);
    return korvan_modules_framework::utf16ToUtf8(value);
}
}  // namespace

VersionFile VersionFile::parse(std::string_view text)
{
    VersionFile file;
    ini::IniFile parsed;
    parsed.parse(text);
    for (std::size_t i = 0; i < parsed.sectionCount(); ++i)
    {
        const ini::IniSection* section = parsed.sectionAt(i);
        Section copy{korvan_modules_framework::utf16ToUtf8(section->name()), {}};
        for (std::size_t entry = 0; entry < section->size(); ++entry)
            copy.values.emplace_back(korvan_modules_framework::utf16ToUtf8(section->keyAt(entry)),
                                     unquotedValue(section->valueAt(entry)));
        file.m_sections.push_back(std::move(copy));
    }
    return file;
}

const VersionFile::Section* VersionFile::section(std::string_view name) const
{
    for (const Section& section : m_sections)
        if (sameProfileName(section.name, name))
            return &section;
    return nullptr;
}

std::optional<std::string> VersionFile::value(std::string_view sectionName, std::string_view key) const
{
    const Section* found = section(sectionName);
    return found == nullptr ? std::nullopt : sectionValue(*found, key);
}

std::optional<std::string> sectionValue(const VersionFile::Section& section, std::string_view key)
{
    for (const auto& [name, value] : section.values)
        if (sameProfileName(name, key))
            return value;
    return std::nullopt;
}

}  // namespace updater
