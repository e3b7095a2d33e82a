#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvanjson
{
// Writes the JSON requests of the configuration engine: the root object is open from the start, every object
// member goes on a line of its own indented by one space per open container, arrays stay on one line.
class Writer
{
public:
    Writer();

    void member(std::string_view key, std::string_view value);
    void member(std::string_view key, const char* value) { member(key, std::string_view(value)); }
    void member(std::string_view key, std::uint64_t value);
    void member(std::string_view key, std::int64_t value);
    void member(std::string_view key, std::uint32_t value) { member(key, static_cast<std::uint64_t>(value)); }
    void member(std::string_view key, std::int32_t value) { member(key, static_cast<std::int64_t>(value)); }
    void beginObject(std::string_view key);
    void beginArray(std::string_view key);
    void element(std::string_view value);
    void element(std::int64_t value);
    void endObject();
    void endArray();

    // Closes every container still open and returns the text.
    std::string finish();

    static void appendString(std::string& out, std::string_view text);

private:
    struct Container
    {
        bool isObject;
        bool hasMembers;
    };

    void key(std::string_view name);
    void separate();

    std::string m_text;
    std::string m_indent;
    std::vector<Container> m_open;
};
}  // namespace korvanjson
