#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "common/json/JsonValue.h"

namespace utils
{

// Orders member names. Case-sensitive names compare byte by byte; otherwise the letters a to z
// are folded to upper case and the bytes compare as signed characters. Under the second rule
// Name and NAME are one member.
class JsonMemberNameLess
{
public:
    using is_transparent = void;

    explicit JsonMemberNameLess(bool caseSensitive = true) noexcept : m_caseSensitive(caseSensitive) {}

    bool caseSensitive() const noexcept { return m_caseSensitive; }
    bool operator()(std::string_view left, std::string_view right) const noexcept;

private:
    bool m_caseSensitive;
};

// A JSON object. Members are kept, visited and written in name order, never in insertion order.
class JsonObject : public JsonValue
{
public:
    using Members = std::map<std::string, JsonValuePtr, JsonMemberNameLess>;

    JsonObject() : JsonObject(0, true) {}
    JsonObject(std::uint64_t line, bool caseSensitive)
        : JsonValue(Object, line), m_members(JsonMemberNameLess(caseSensitive))
    {
    }

    JsonObject& asObject() override { return *this; }
    const JsonObject& asObject() const override { return *this; }

    bool caseSensitive() const noexcept { return m_members.key_comp().caseSensitive(); }
    Members& members() noexcept { return m_members; }
    const Members& members() const noexcept { return m_members; }

    // The member, or an empty pointer.
    JsonValuePtr find(std::string_view name) const;
    // Adds the member only when the name is absent; true when it was added.
    bool insert(std::string name, JsonValuePtr value);
    // Replaces an existing member (false) or adds it (true).
    bool set(std::string name, JsonValuePtr value);
    // Files the member under a new name; when that name is taken the renamed member is dropped.
    void rename(std::string_view oldName, std::string newName);

    // A null name gives the value itself; otherwise the value must be an object holding the member.
    static JsonValuePtr get(const JsonValuePtr& value, const char* name);
    static void getBool(const JsonValuePtr& value, const char* name, bool& out);
    static void getInt(const JsonValuePtr& value, const char* name, int& out);
    static void getInt64(const JsonValuePtr& value, const char* name, std::int64_t& out);
    static void getString(const JsonValuePtr& value, const char* name, std::string& out);

private:
    Members m_members;
};

}  // namespace utils
