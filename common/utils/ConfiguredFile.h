#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace utils
{

// A file setting: either a file name (resolved against the directory of the INI file) or the file
// itself written inline as "base64:" followed by its Base64 text. The content of a named file is read
// on first use and kept; it is not refreshed when the file changes later.
// content() fills the cache without a lock: the first call belongs to set-up, before other threads
// share the object.
class ConfiguredFile
{
public:
    static constexpr std::u16string_view kInlinePrefix = u"base64:";

    ConfiguredFile() = default;

    static ConfiguredFile inlineFile(std::string data);
    static ConfiguredFile namedFile(std::u16string path, std::u16string baseDirectory);

    // Builds the record from a setting's text: "base64:..." is decoded (all members empty when it does
    // not decode); anything else names a file relative to baseDirectory.
    static ConfiguredFile fromSettingText(std::u16string_view text, std::u16string baseDirectory);

    // The resolved path of a named file; empty when no file is named.
    std::u16string path() const;

    // The inline data, or the file's content read once (binary). A missing or empty file is not
    // cached, so a later call tries again. Empty when there is nothing.
    std::string content();

    const std::optional<std::string>& inlineData() const noexcept { return m_inlineData; }
    const std::optional<std::u16string>& configuredPath() const noexcept { return m_path; }
    const std::u16string& baseDirectory() const noexcept { return m_baseDirectory; }

private:
    std::optional<std::string> m_inlineData;
    std::optional<std::u16string> m_path;
    std::u16string m_baseDirectory;
};

}  // namespace utils
