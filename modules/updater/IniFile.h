#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modules/updater/IniSection.h"

namespace ini
{
// One profile (INI) file in memory: its sections in file order. The text is read as this program's ANSI code page
// (UTF-8). A section runs from "[name]" to the next "[" anywhere in the text; each of its lines gives a key (from
// its first character that is no blank or tab to the first "=") and a value (the rest of the line, untrimmed);
// lines without "=" are ignored and there are no comments. Saving writes every section back whole.
class IniFile
{
public:
    // A file the updater reads whole; anything larger is no file of ours.
    static constexpr std::uintmax_t kMaxFileBytes = 64ull * 1024 * 1024;

    IniFile() = default;
    explicit IniFile(const std::filesystem::path& path);

    // Reads the stored path again, or replaces it by another; the loaded flag says whether that worked.
    bool load();
    bool load(const std::filesystem::path& path);
    // Parses text that did not come from a file of its own (a download held in memory); the path stays.
    bool parse(std::string_view text);
    // Writes all sections to the stored path or another, creating the folder; false when it could not be written.
    bool save() const;
    bool save(const std::filesystem::path& path) const;

    bool loaded() const noexcept { return m_loaded; }
    const std::filesystem::path& path() const noexcept { return m_path; }
    std::size_t sectionCount() const noexcept { return m_sections.size(); }

    IniSection* findSection(std::u16string_view name) const noexcept;
    // Null past the last section.
    IniSection* sectionAt(std::size_t index) const noexcept;
    const char16_t* sectionNameAt(std::size_t index) const noexcept;
    bool addSection(std::unique_ptr<IniSection> section);
    IniSection& getOrAddSection(std::u16string_view name);
    bool removeSection(std::u16string_view name);

    const char16_t* getString(std::u16string_view section, std::u16string_view key,
                              const char16_t* defaultValue) const noexcept;
    std::int32_t getInt(std::u16string_view section, std::u16string_view key, std::int32_t defaultValue) const noexcept;
    // Copies the value (or the default) without its double quotes, cut to size - 1 units and terminated; false only
    // when the key is absent and there is no default. size must be at least 1.
    bool copyString(std::u16string_view section, std::u16string_view key, const char16_t* defaultValue,
                    char16_t* buffer, std::size_t size) const noexcept;

private:
    bool parseWide(std::u16string_view text);

    bool m_loaded = false;
    std::filesystem::path m_path;
    std::vector<std::unique_ptr<IniSection>> m_sections;
};

}  // namespace ini
