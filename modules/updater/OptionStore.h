#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater
{
// The small values the updater keeps between runs (last update times, among others), in the section "Settings"
// of a profile file. It is opened from an address: "file://" and the file's path; any other address gives no
// store, and callers treat a missing store as one without values. Every write rewrites the whole file.
class OptionStore
{
public:
    static std::unique_ptr<OptionStore> open(std::string_view address);

    // The decimal value of a key (the digits it begins with); none when the key is missing, holds no digits or
    // holds the missing marker 2147483647.
    std::optional<std::uint32_t> readNumber(std::string_view name) const;
    std::optional<std::string> readText(std::string_view name) const;
    bool writeNumber(std::string_view name, std::uint32_t value);
    bool writeText(std::string_view name, std::string_view value);
    bool deleteValue(std::string_view name);

    const std::filesystem::path& path() const noexcept { return m_path; }

private:
    explicit OptionStore(std::filesystem::path path);
    bool save() const;

    struct Line
    {
        std::string section;
        std::string key;
        std::string text;
    };
    std::filesystem::path m_path;
    // The file's lines in order; a line of another section or a comment is kept as it was.
    std::vector<Line> m_lines;
};

}  // namespace updater
