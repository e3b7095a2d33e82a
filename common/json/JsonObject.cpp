/*
 * Implements the name ordering and member access of JSON objects. Lookup, insertion and duplicate
 * detection depend on the comparator stored in the map, so its case rule decides which names are
 * the same. The typed getters go through get, which throws on a missing member before any
 * conversion is tried.
 */
#include "common/json/JsonObject.h"

#include <algorithm>
#include <cstring>

namespace utils
{

namespace
{

char upperClassic(char c) noexcept
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool JsonMemberNameLess::operator()(std::string_view left, std::string_view right) const noexcept
{
    if (m_caseSensitive)
        return left < right;
    std::size_t common = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < common; ++i)
    {
        // As signed values, bytes from 0x80 up sort before ASCII: 0xC3 counts as -61 and precedes
        // 'A'.
        auto l = static_cast<signed char>(upperClassic(left[i]));
        auto r = static_cast<signed char>(upperClassic(right[i]));
        if (l != r)
            return l < r;
    }
    // With an equal common part the shorter name comes first, so "a" precedes "AB".
    return left.size() < right.size();
}

JsonValuePtr JsonObject::find(std::string_view name) const
{
    auto it = m_members.find(name);
    return it == m_members.end() ? nullptr : it->second;
}

bool JsonObject::insert(std::string name, JsonValuePtr value)
{
    return m_members.try_emplace(std::move(name), std::move(value)).second;
}

bool JsonObject::set(std::string name, JsonValuePtr value)
{
    auto it = m_members.find(std::string_view(name));
    if (it != m_members.end())
    {
        // The stored key keeps its spelling: setting NAME over Name in a case-insensitive object
        // changes the value alone.
        it->second = std::move(value);
        return false;
    }
    m_members.emplace(std::move(name), std::move(value));
    return true;
}

void JsonObject::rename(std::string_view oldName, std::string newName)
{
    auto it = m_members.find(oldName);
    if (it == m_members.end())
        return;
    // The value is taken out before erase destroys its node. Erasing before inserting also lets a
    // rename that changes letter case succeed in a case-insensitive object.
    JsonValuePtr value = std::move(it->second);
    m_members.erase(it);
    m_members.try_emplace(std::move(newName), std::move(value));
}

JsonValuePtr JsonObject::get(const JsonValuePtr& value, const char* name)
{
    if (name == nullptr)
        return value;
    if (!value)
        throw JsonParserError(0, "The value can not be converted to object type");
    const JsonObject& object = value->asObject();
    auto member = object.find(name);
    if (!member)
        throw JsonParserError(object.line(), std::string("The requested field can not be found: ") + name);
    return member;
}

void JsonObject::getBool(const JsonValuePtr& value, const char* name, bool& out)
{
    out = get(value, name)->asBool();
}

void JsonObject::getInt(const JsonValuePtr& value, const char* name, int& out)
{
    out = static_cast<int>(get(value, name)->asInt());
}

void JsonObject::getInt64(const JsonValuePtr& value, const char* name, std::int64_t& out)
{
    out = get(value, name)->asInt();
}

void JsonObject::getString(const JsonValuePtr& value, const char* name, std::string& out)
{
    out = get(value, name)->asString();
}

}  // namespace utils
