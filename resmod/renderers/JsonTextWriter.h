#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace resmod
{
// One flat JSON object of string and boolean members, one member a line, as UTF-16 text for a detail table cell.
class JsonTextWriter
{
public:
    JsonTextWriter();

    void writeMember(std::string_view name, bool value);
    void writeMember(std::string_view name, std::u16string_view value);
    // The finished object; none when memory ran out on the way.
    std::optional<std::u16string> finish();

private:
    static constexpr std::uint16_t kObject = 1;
    static constexpr std::uint16_t kHasMember = 0x10;
    static constexpr std::uint16_t kWritingName = 0x40;

    void beginMember(std::string_view name);
    // The next member of the object takes its comma.
    void endMember();
    void writeString(std::u16string_view text);
    void append(std::u16string_view text);

    std::u16string m_text;
    std::vector<std::uint16_t> m_levels;
    std::u16string m_indent;
    bool m_failed = false;
};
}  // namespace resmod
