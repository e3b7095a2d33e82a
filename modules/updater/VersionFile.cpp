#include "modules/updater/VersionFile.h"

#include <boost/algorithm/string/predicate.hpp>

namespace updater
{
namespace
{
std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}
}  // namespace

VersionFile VersionFile::parse(std::string_view text)
{
    VersionFile file;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[')
        {
            const std::size_t close = line.find(']');
            if (close != std::string_view::npos)
                file.m_sections.push_back({std::string(trimmed(line.substr(1, close - 1))), {}});
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || file.m_sections.empty())
            continue;
        std::string_view value = trimmed(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        file.m_sections.back().values.emplace_back(std::string(trimmed(line.substr(0, equals))), std::string(value));
    }
    return file;
}

const VersionFile::Section* VersionFile::section(std::string_view name) const
{
    for (const Section& section : m_sections)
        if (boost::algorithm::iequals(section.name, name))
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
        if (boost::algorithm::iequals(name, key))
            return value;
    return std::nullopt;
}

}  // namespace updater
