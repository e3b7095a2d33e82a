/*
 * Reads INI text into an ordered list of owned sections, answers lookups by section and key, and
 * writes the list back as UTF-8. Loading runs from readIniBytes through parse, which converts to
 * UTF-16, to parseWide, which cuts the text into sections and lines. Lookups go through
 * findSection, and a missing section yields the caller's default. Changes stay in memory until
 * save is called.
 */
#include "modules/updater/IniFile.h"

#include <fstream>
#include <system_error>

#include "platform/modules/ModuleText.h"

namespace ini
{
namespace
{
bool readIniBytes(const std::filesystem::path& path, std::string& bytes)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || error)
        return false;
    // The size is tested before anything is read, and a file over the limit is refused as a whole,
    // not cut.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > IniFile::kMaxFileBytes)
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A text stops at its first zero unit, as the file's bytes did once they were terminated.
std::u16string_view untilZero(std::u16string_view text)
{
    return text.substr(0, std::min(text.find(u'\0'), text.size()));
}
}  // namespace

IniFile::IniFile(const std::filesystem::path& path)
{
    load(path);
}

// The old sections go first, so a file that cannot be read leaves an empty list and not the
// previous content.
bool IniFile::load()
{
    m_sections.clear();
    std::string bytes;
    m_loaded = readIniBytes(m_path, bytes) && parse(bytes);
    return m_loaded;
}

bool IniFile::load(const std::filesystem::path& path)
{
    // The path is kept even when loading fails, so a later save() without a path writes there.
    m_path = path;
    return load();
}

bool IniFile::parse(std::string_view text)
{
    m_sections.clear();
    // The converted text has to outlive the view untilZero makes of it; being part of the same
    // expression, it lasts until parseWide returns.
    return parseWide(untilZero(korvan_modules_framework::utf8ToUtf16(text)));
}

// Appends to the sections already there; parse does the clearing. Text before the first '[' is
// ignored, and a '[' without a closing ']' ends the reading without counting as a failure. When a
// section refuses a key, that section is dropped but the earlier ones stay.
bool IniFile::parseWide(std::u16string_view text)
{
    std::size_t open = text.find(u'[');
    while (open != std::u16string_view::npos)
    {
        const std::size_t close = text.find(u']', open + 1);
        if (close == std::u16string_view::npos)
            break;
        auto section = std::make_unique<IniSection>(text.substr(open + 1, close - open - 1));
        // The body ends at the next '[' wherever it stands, even within a value. In
        // "[a]\r\nk=1\r\n[b]" the close is at 2 and the next at 10, which leaves the 7 units
        // between them as the body.
        const std::size_t next = text.find(u'[', close + 1);
        const std::u16string_view body =
            text.substr(close + 1, (next == std::u16string_view::npos ? text.size() : next) - close - 1);
        std::size_t start = 0;
        while (start < body.size())
        {
            std::size_t end = body.find_first_of(u"\r\n", start);
            if (end == std::u16string_view::npos)
                end = body.size();
            std::u16string_view line = body.substr(start, end - start);
            // Skips one unit only, so "\r\n" yields an extra empty line, which the test below
            // passes over.
            start = end + 1;
            const std::size_t first = line.find_first_not_of(u" \t");
            const std::size_t equals = line.find(u'=');
            if (first == std::u16string_view::npos || equals == std::u16string_view::npos || equals < first)
                continue;
            // Only blanks before the key are cut here; those around '=' and at the end of the line
            // reach set as they stand.
            if (!section->set(line.substr(first, equals - first), line.substr(equals + 1)))
                return false;
        }
        m_sections.push_back(std::move(section));
        open = next;
    }
    return true;
}

bool IniFile::save() const
{
    return save(m_path);
}

bool IniFile::save(const std::filesystem::path& path) const
{
    if (path.empty())
        return false;
    // The whole text is built in memory before the disk is touched. Comments and lines without '='
    // were not kept by the parser and so are not written back.
    std::string content;
    for (const auto& section : m_sections)
    {
        content += "[" + korvan_modules_framework::utf16ToUtf8(section->name()) + "]\r\n";
        for (std::size_t i = 0; i < section->size(); ++i)
            content += korvan_modules_framework::utf16ToUtf8(section->keyAt(i)) + "=" +
                       korvan_modules_framework::utf16ToUtf8(section->valueAt(i)) + "\r\n";
    }
    std::error_code error;
    if (path.has_parent_path())
    {
        std::filesystem::create_directories(path.parent_path(), error);
        if (error)
            return false;
    }
    // Written beside the file and moved over it, so that a failed write leaves the previous content.
    const std::filesystem::path temporary = path.string() + ".new";
    {
        // The inner block closes the stream before the rename. A file that failed to open also
        // fails the write, so it needs no test of its own.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.write(content.data(), static_cast<std::streamsize>(content.size())) || !out.flush())
        {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, path, error);
    if (error)
        std::filesystem::remove(temporary, error);
    return !error;
}

// The hash of the wanted name is computed once for the whole scan. Sections of the same name are
// not merged by the parser, so the first one answers and later ones are reachable only by index.
IniSection* IniFile::findSection(std::u16string_view name) const noexcept
{
    const std::uint32_t hash = nameHash(name);
    for (const auto& section : m_sections)
        if (namesMatch(section->name(), section->nameHash(), name, hash))
            return section.get();
    return nullptr;
}

IniSection* IniFile::sectionAt(std::size_t index) const noexcept
{
    return index < m_sections.size() ? m_sections[index].get() : nullptr;
}

const char16_t* IniFile::sectionNameAt(std::size_t index) const noexcept
{
    return index < m_sections.size() ? m_sections[index]->name().c_str() : nullptr;
}

// Takes ownership and does not look for an existing section of the same name; getOrAddSection
// does.
bool IniFile::addSection(std::unique_ptr<IniSection> section)
{
    if (!section)
        return false;
    m_sections.push_back(std::move(section));
    return true;
}

// Sections are held by pointer, so the reference stays good while others are added, until this
// section is removed or the file is loaded or parsed again.
IniSection& IniFile::getOrAddSection(std::u16string_view name)
{
    if (IniSection* found = findSection(name))
        return *found;
    m_sections.push_back(std::make_unique<IniSection>(name));
    return *m_sections.back();
}

// Removes the first match only; a second section of the same name then becomes the one lookups
// find.
bool IniFile::removeSection(std::u16string_view name)
{
    const std::uint32_t hash = nameHash(name);
    for (auto it = m_sections.begin(); it != m_sections.end(); ++it)
    {
        if (namesMatch((*it)->name(), (*it)->nameHash(), name, hash))
        {
            m_sections.erase(it);
            return true;
        }
    }
    return false;
}

const char16_t* IniFile::getString(std::u16string_view section, std::u16string_view key,
                                   const char16_t* defaultValue) const noexcept
{
    const IniSection* found = findSection(section);
    return found == nullptr ? defaultValue : found->getString(key, defaultValue);
}

std::int32_t IniFile::getInt(std::u16string_view section, std::u16string_view key,
                             std::int32_t defaultValue) const noexcept
{
    const IniSection* found = findSection(section);
    return found == nullptr ? defaultValue : found->getInt(key, defaultValue);
}

// Copies the value without its double quotes and always terminates it. With a size of 4 the value
// "abcd", quotes included, becomes abc: quotes take no room, and one unit is kept for the zero.
// The answer is true for a cut value too.
bool IniFile::copyString(std::u16string_view section, std::u16string_view key, const char16_t* defaultValue,
                         char16_t* buffer, std::size_t size) const noexcept
{
    if (buffer == nullptr || size == 0)
        return false;
    // Asking with a null default tells a missing key apart from a stored value.
    const char16_t* value = getString(section, key, nullptr);
    const bool found = value != nullptr;
    if (value == nullptr)
        value = defaultValue;
    std::size_t written = 0;
    for (std::size_t i = 0; value != nullptr && value[i] != 0 && written + 1 < size; ++i)
        if (value[i] != u'"')
            buffer[written++] = value[i];
    buffer[written] = 0;
    // With neither a value nor a default, the buffer holds an empty text and the answer is false.
    return found || defaultValue != nullptr;
}

}  // namespace ini
