#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace updater
{
// The text of a version file in profile syntax, read by the profile model (ini::IniFile): sections in file order
// with their keys and values; a value in double quotes is read without them, as the profile functions read it.
// Section and key names compare as the profile model compares them.
class VersionFile
{
public:
    struct Section
    {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;
    };

    static VersionFile parse(std::string_view text);

    const std::vector<Section>& sections() const noexcept { return m_sections; }
    const Section* section(std::string_view name) const;
    std::optional<std::string> value(std::string_view section, std::string_view key) const;

private:
    std::vector<Section> m_sections;
};

// Value of one section's key, or none.
std::optional<std::string> sectionValue(const VersionFile::Section& section, std::string_view key);

}  // namespace updater
