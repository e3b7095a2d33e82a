#include "common/config/ConfigurationUnit.h"

#include <cctype>
#include <chrono>
#include <sstream>
#include <stdexcept>

#include <boost/property_tree/ini_parser.hpp>

#include "common/reporting/IReporting.h"

namespace
{

using PathType = utils::ConfigurationUnit::PropertyTree::path_type;

PathType dotted(std::string_view path)
{
    return PathType(std::string(path), '.');
}

}  // namespace

namespace utils
{

bool config_detail::KeyLess::operator()(const std::string& a, const std::string& b) const noexcept
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

ConfigurationUnit::ConfigurationUnit(IReporting& reporting, Kind kind) : m_kind(kind), m_reporting(reporting) {}

const char* ConfigurationUnit::kindName(Kind kind) noexcept
{
    return kind == Kind::Main ? "Main" : "Policy";
}

bool ConfigurationUnit::load()
{
    auto loaded = loadConfigImpl();
    if (!loaded)
        return false;
    std::unique_lock lock(m_treeLock);
    m_tree = std::move(*loaded);
    return true;
}

bool ConfigurationUnit::setText(std::string_view path, std::string text)
{
    if (m_kind == Kind::Main)
        return false;
    std::unique_lock lock(m_treeLock);
    try
    {
        m_tree.put(dotted(path), std::move(text));
    }
    catch (const boost::property_tree::ptree_error&)
    {
        return false;
    }
    m_pendingKeys.insert(pendingKeyOf(path));
    return true;
}

bool ConfigurationUnit::setValue(std::string_view path, bool value)
{
    return setText(path, value ? "true" : "false");
}

bool ConfigurationUnit::setValue(std::string_view path, std::uint32_t value)
{
    return setText(path, std::to_string(value));
}

bool ConfigurationUnit::setValue(std::string_view path, std::string_view value)
{
    return setText(path, std::string(value));
}

bool ConfigurationUnit::removeValue(std::string_view section, std::string_view key)
{
    std::unique_lock lock(m_treeLock);
    auto sectionIt = m_tree.find(std::string(section));
    if (sectionIt == m_tree.not_found())
        return false;
    const auto removed = sectionIt->second.erase(std::string(key));
    if (sectionIt->second.empty())
        m_tree.erase(m_tree.to_iterator(sectionIt));
    if (removed == 0)
        return false;
    if (m_kind == Kind::Policy)
        m_pendingKeys.insert(pendingKeyOf(std::string(section) + "." + std::string(key)));
    return true;
}

std::string ConfigurationUnit::toIniText() const
{
    std::ostringstream out;
    std::shared_lock lock(m_treeLock);
    try
    {
        boost::property_tree::ini_parser::write_ini(out, m_tree);
    }
    catch (const boost::property_tree::ptree_error&)
    {
        // What was written before the refusal is the answer.
    }
    return out.str();
}

std::optional<std::int64_t> ConfigurationUnit::findTimeOfDay(std::string_view path) const
{
    auto value = findValue(path);
    if (!value || value->empty())
        return std::nullopt;
    const std::string& text = *value;
    std::size_t pos = 0;
    std::int64_t parts[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        const std::size_t start = pos;
        std::int64_t number = 0;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])))
        {
            if (number > 1'000'000)
                return std::nullopt;
            number = number * 10 + (text[pos] - '0');
            ++pos;
        }
        if (pos == start)
            return std::nullopt;
        parts[i] = number;
        if (i < 2)
        {
            if (pos >= text.size() || text[pos] != ':')
                return std::nullopt;
            ++pos;
        }
    }
    for (; pos < text.size(); ++pos)
        if (!std::isspace(static_cast<unsigned char>(text[pos])))
            return std::nullopt;
    if (parts[0] > 48 || parts[1] > 59 || parts[2] > 59)
        return std::nullopt;
    return ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 10'000'000;
}

bool ConfigurationUnit::hasPath(std::string_view path) const
{
    std::shared_lock lock(m_treeLock);
    return static_cast<bool>(m_tree.get_child_optional(dotted(path)));
}

bool ConfigurationUnit::hasSectionContaining(std::string_view text) const
{
    std::shared_lock lock(m_treeLock);
    for (const auto& [key, node] : m_tree)
        if (key.find(text) != std::string::npos)
            return true;
    return false;
}

std::optional<std::string> ConfigurationUnit::findValue(std::string_view path) const
{
    std::shared_lock lock(m_treeLock);
    auto node = m_tree.get_child_optional(dotted(path));
    if (!node)
        return std::nullopt;
    return node->data();
}

std::optional<ConfigurationUnit::PropertyTree> ConfigurationUnit::findSubtree(std::string_view path) const
{
    std::shared_lock lock(m_treeLock);
    auto node = m_tree.get_child_optional(dotted(path));
    if (!node)
        return std::nullopt;
    return *node;
}

ConfigurationUnit::PropertyTree ConfigurationUnit::copyTree() const
{
    std::shared_lock lock(m_treeLock);
    return m_tree;
}

ConfigurationUnit::PendingKeys ConfigurationUnit::pendingKeys() const
{
    std::shared_lock lock(m_treeLock);
    return m_pendingKeys;
}

bool ConfigurationUnit::importTree(const PropertyTree& tree)
{
    std::lock_guard sync(m_syncMutex);
    std::unique_lock lock(m_treeLock);
    PropertyTree previous = std::move(m_tree);
    PendingKeys previousKeys = std::move(m_pendingKeys);
    m_tree = tree;
    m_pendingKeys.clear();
    if (saveConfigImpl(m_tree))
        return true;
    m_tree = std::move(previous);
    m_pendingKeys = std::move(previousKeys);
    return false;
}

ConfigurationUnit::PropertyTree ConfigurationUnit::parseIni(const std::string& text)
{
    std::istringstream in(text);
    PropertyTree tree;
    boost::property_tree::ini_parser::read_ini(in, tree);
    return tree;
}

std::string ConfigurationUnit::writeIni(const PropertyTree& tree)
{
    std::ostringstream out;
    boost::property_tree::ini_parser::write_ini(out, tree);
    return out.str();
}

std::string ConfigurationUnit::pendingKeyOf(std::string_view path)
{
    // One '*' per character: continuation bytes of a UTF-8 sequence add nothing.
    std::string key;
    key.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c < 0x80)
            key.push_back(static_cast<char>(c));
        else if ((c & 0xC0) != 0x80 || i == 0 || (static_cast<unsigned char>(path[i - 1]) & 0x80) == 0)
            key.push_back('*');
    }
    return key;
}

void ConfigurationUnit::applyPendingKeys(PropertyTree& loaded, const PropertyTree& current, const PendingKeys& keys)
{
    for (const auto& key : keys)
    {
        if (auto node = current.get_child_optional(dotted(key)))
        {
            loaded.put(dotted(key), node->data());
            continue;
        }
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (;;)
        {
            const auto dot = key.find('.', start);
            parts.push_back(key.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        if (parts.size() == 2)
        {
            auto sectionIt = loaded.find(parts[0]);
            if (sectionIt == loaded.not_found())
                continue;
            sectionIt->second.erase(parts[1]);
            if (sectionIt->second.empty())
                loaded.erase(loaded.to_iterator(sectionIt));
        }
        else
        {
            loaded.erase(parts.back());
        }
    }
}

ConfigurationUnit::PendingKeys ConfigurationUnit::takePendingKeysLocked()
{
    PendingKeys keys;
    keys.swap(m_pendingKeys);
    return keys;
}

void ConfigurationUnit::restorePendingKeysLocked(const PendingKeys& keys)
{
    m_pendingKeys.insert(keys.begin(), keys.end());
}

}  // namespace utils
