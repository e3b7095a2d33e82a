#include "modules/updater/OptionStore.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include <boost/algorithm/string/predicate.hpp>

namespace updater
{
namespace
{
constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kSection = "Settings";
constexpr std::uint32_t kMissingMarker = 2147483647;
// The store holds a handful of values; a larger file is no store of ours.
constexpr std::uintmax_t kMaxFileBytes = 1024 * 1024;

std::string_view trimmedText(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Names never carry a line break or '=': they would change the file's structure.
bool plainKey(std::string_view name)
{
    return !name.empty() && name.find_first_of("=\r\n[]") == std::string_view::npos;
}
}  // namespace

OptionStore::OptionStore(std::filesystem::path path) : m_path(std::move(path)) {}

std::unique_ptr<OptionStore> OptionStore::open(std::string_view address)
{
    if (!boost::algorithm::istarts_with(address, kFileScheme) || address.size() == kFileScheme.size())
        return nullptr;
    std::unique_ptr<OptionStore> store(new OptionStore(std::string(address.substr(kFileScheme.size()))));
    std::error_code error;
    if (!std::filesystem::exists(store->m_path, error))
        return error ? nullptr : std::move(store);
    if (!std::filesystem::is_regular_file(store->m_path, error) ||
        std::filesystem::file_size(store->m_path, error) > kMaxFileBytes || error)
        return nullptr;
    std::ifstream in(store->m_path, std::ios::binary);
    if (!in)
        return nullptr;
    std::string section;
    for (std::string raw; std::getline(in, raw);)
    {
        const std::string_view line = trimmedText(raw);
        Line entry{section, std::string(), std::string(line)};
        if (!line.empty() && line.front() == '[' && line.find(']') != std::string_view::npos)
        {
            section = std::string(trimmedText(line.substr(1, line.find(']') - 1)));
            entry.section = section;
        }
        else if (!line.empty() && line.front() != ';' && line.find('=') != std::string_view::npos)
            entry.key = std::string(trimmedText(line.substr(0, line.find('='))));
        store->m_lines.push_back(std::move(entry));
    }
    return store;
}

std::optional<std::string> OptionStore::readText(std::string_view name) const
{
    for (const Line& line : m_lines)
    {
        if (!line.key.empty() && boost::algorithm::iequals(line.section, kSection) &&
            boost::algorithm::iequals(line.key, name))
        {
            std::string_view value = trimmedText(std::string_view(line.text).substr(line.text.find('=') + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return std::string(value);
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> OptionStore::readNumber(std::string_view name) const
{
    const std::optional<std::string> text = readText(name);
    if (!text)
        return std::nullopt;
    std::size_t index = 0;
    const bool negative = !text->empty() && (*text)[0] == '-';
    if (negative || (!text->empty() && (*text)[0] == '+'))
        ++index;
    std::uint64_t value = 0;
    const std::size_t first = index;
    for (; index < text->size() && (*text)[index] >= '0' && (*text)[index] <= '9'; ++index)
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>((*text)[index] - '0'), UINT32_MAX);
    if (index == first)
        return std::nullopt;
    const auto number = static_cast<std::uint32_t>(negative ? 0u - static_cast<std::uint32_t>(value) : value);
    if (number == kMissingMarker)
        return std::nullopt;
    return number;
}

bool OptionStore::writeText(std::string_view name, std::string_view value)
{
    if (!plainKey(name) || value.find_first_of("\r\n") != std::string_view::npos)
        return false;
    const std::string text = std::string(name) + "=" + std::string(value);
    std::size_t sectionEnd = m_lines.size();
    bool sectionFound = false;
    for (std::size_t i = 0; i < m_lines.size(); ++i)
    {
        Line& line = m_lines[i];
        if (!boost::algorithm::iequals(line.section, kSection))
            continue;
        sectionFound = true;
        sectionEnd = i + 1;
        if (!line.key.empty() && boost::algorithm::iequals(line.key, name))
        {
            line.text = text;
            return save();
        }
    }
    if (!sectionFound)
    {
        m_lines.push_back({std::string(kSection), std::string(), "[" + std::string(kSection) + "]"});
        sectionEnd = m_lines.size();
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd),
                   Line{std::string(kSection), std::string(name), text});
    return save();
}

bool OptionStore::writeNumber(std::string_view name, std::uint32_t value)
{
    return writeText(name, std::to_string(value));
}

bool OptionStore::deleteValue(std::string_view name)
{
    for (auto it = m_lines.begin(); it != m_lines.end(); ++it)
    {
        if (!it->key.empty() && boost::algorithm::iequals(it->section, kSection) &&
            boost::algorithm::iequals(it->key, name))
        {
            m_lines.erase(it);
            return save();
        }
    }
    return true;
}

bool OptionStore::save() const
{
    std::string content;
    for (const Line& line : m_lines)
        content += line.text + "\r\n";
    std::error_code error;
    std::filesystem::create_directories(m_path.parent_path(), error);
    const std::filesystem::path temporary = m_path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(content.data(), static_cast<std::streamsize>(content.size())) || !out.flush())
            return false;
    }
    std::filesystem::rename(temporary, m_path, error);
    return !error;
}

}  // namespace updater
