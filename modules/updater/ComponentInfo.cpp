/*
 * Fills a component record from one section of a cached INI file. readComponent reads values
 * through SectionReader and turns category and platform words into numbers with the tables. The
 * category is settled first, because it decides which platform table applies and how the build is
 * read. A section with a "ver" value is only a reference and ends the reading early. A false
 * result can leave the record partly filled.
 */
#include "modules/updater/ComponentInfo.h"

#include <array>
#include <mutex>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>

#include "corelib/runtime/StringHelpers.h"
#include "modules/updater/IniFile.h"
#include "modules/updater/ProfileCache.h"
#include "modules/updater/UpdateChannels.h"
#include "platform/modules/ModuleText.h"

namespace updater
{
namespace
{
struct NamedValue
{
    std::string_view text;
    std::int32_t value;
};

constexpr std::array<NamedValue, 5> kCategories = {{
    {"component", component_category::kComponent},
    {"tesk", component_category::kTesk},
    {"engine", component_category::kEngine},
    {"dll", component_category::kModule},
    {"dylib", component_category::kDylib},
}};
// The two platform tables number differently: arm64 is 2 for a component but 3 for a binary, so a
// platform number means something only together with its category.
constexpr std::array<NamedValue, 3> kComponentPlatforms = {{{"winnt32", 0}, {"winnt64", 1}, {"arm64", 2}}};
constexpr std::array<NamedValue, 4> kBinaryPlatforms = {{{"x86", 0}, {"x64", 1}, {"arm", 2}, {"arm64", 3}}};

// Ignores case and answers -1 for a word not in the table, an empty one included; callers test for
// a negative value.
template <std::size_t N>
std::int32_t lookUp(const std::array<NamedValue, N>& table, std::string_view text)
{
    for (const NamedValue& entry : table)
        if (boost::algorithm::iequals(entry.text, text))
            return entry.value;
    return -1;
}

// Keeps a reference to the file, not a copy, so it must not be used after the cache lock is
// released.
class SectionReader
{
public:
    SectionReader(const ini::IniFile& file, std::string_view section)
        : m_file(file), m_section(korvan_modules_framework::utf8ToUtf16(section))
    {
    }

    // The value without double quotes, cut to capacity - 1 units.
    std::string text(std::u16string_view key, std::size_t capacity, const char16_t* defaultValue = u"") const
    {
        // The capacity counts UTF-16 units, so the UTF-8 result can be longer in bytes.
        return korvan_modules_framework::utf16ToUtf8(wide(key, capacity, defaultValue));
    }

    std::u16string wide(std::u16string_view key, std::size_t capacity, const char16_t* defaultValue = u"") const
    {
        std::vector<char16_t> buffer(capacity, 0);
        m_file.copyString(m_section, key, defaultValue, buffer.data(), capacity);
        return buffer.data();
    }

    std::int32_t number(std::u16string_view key, std::int32_t defaultValue) const
    {
        return m_file.getInt(m_section, key, defaultValue);
    }

    // A build may be larger than a 32-bit number.
    std::uint64_t unsignedNumber(std::u16string_view key) const
    {
        const std::string value = text(key, 32);
        std::uint64_t result = 0;
        // Reading stops at the first character that is not a digit, so " 12x" gives 12. For an
        // empty or blank value the search yields npos, the loop never runs and the result is 0.
        for (std::size_t i = value.find_first_not_of(" \t"); i < value.size() && value[i] >= '0' && value[i] <= '9';
             ++i)
        {
            const auto digit = static_cast<std::uint64_t>(value[i] - '0');
            // Tests before multiplying, so a number beyond 64 bits becomes UINT64_MAX instead of
            // wrapping to a small build.
            if (result > (UINT64_MAX - digit) / 10)
                return UINT64_MAX;
            result = result * 10 + digit;
        }
        return result;
    }

private:
    const ini::IniFile& m_file;
    std::u16string m_section;
};

// "a.b.c.d" as the 64-bit build of a program component.
std::uint64_t componentBuild(const std::string& version)
{
    std::uint64_t parts[4] = {};
    std::size_t at = 0;
    for (std::uint64_t& part : parts)
    {
        // A run of dots and spaces counts as one separator, so "1..2" reads as 1 and 2.
        while (at < version.size() && (version[at] == '.' || version[at] == ' '))
            ++at;
        if (at >= version.size() || version[at] < '0' || version[at] > '9')
            break;
        // The mask holds each part to 16 bits so that it cannot spill into its neighbour; 65537
        // becomes 1.
        for (; at < version.size() && version[at] >= '0' && version[at] <= '9'; ++at)
            part = (part * 10 + static_cast<std::uint64_t>(version[at] - '0')) & 0xFFFF;
    }
    return ((parts[0] * 65536 + parts[1]) << 32) + parts[2] * 65536 + parts[3];
}
}  // namespace

bool readComponent(const std::filesystem::path& versionFile, std::string_view section, ComponentInfo& record,
                   bool keepExisting)
{
    // Held until return, because the file pointer comes from the shared cache and is read through
    // to the end.
    const std::lock_guard lock(ini::cacheLock());
    const ini::IniFile* file = ini::openCached(versionFile);
    if (file == nullptr || !file->loaded())
        return false;
    const SectionReader read(*file, section);
    // With keepExisting the name is not read, and fields not assigned below keep their earlier
    // values; flags are only added to.
    if (!keepExisting)
    {
        record = ComponentInfo{};
        const std::u16string sectionName = korvan_modules_framework::utf8ToUtf16(section);
        record.name = read.text(u"name", 64, sectionName.c_str());
    }
    record.channel = recordChannel(section);
    // The referenced name goes into the file field, and kReference tells it apart from an ordinary
    // file value. Nothing after this is read for such a section.
    if (std::string reference = read.text(u"ver", 260); !reference.empty())
    {
        record.file = std::move(reference);
        record.flags |= component_flag::kReference;
        return true;
    }
    record.group = read.text(u"group", 256);
    record.category = lookUp(kCategories, read.text(u"category", 64));
    if (record.category < 0)
    {
        record.category = component_category::kNone;
        return false;
    }
    record.language = read.number(u"language", 0);
    if (record.category != component_category::kTesk)
    {
        const std::string platform = read.text(u"platform", 64);
        record.platform = record.category == component_category::kComponent ? lookUp(kComponentPlatforms, platform)
                                                                            : lookUp(kBinaryPlatforms, platform);
        if (record.platform < 0)
            return false;
    }
    record.type = read.text(u"type", 64);
    record.version = read.text(u"version", 32);
    const std::u16string display = read.wide(u"display_name", 512);
    char16_t decoded[128] = {};
    corelib::urlUnescapeWide(display.c_str(), display.size(), decoded, 128);
    // Ensures a terminator before the conversion below, which reads up to the first null; the name
    // thus has at most 127 units.
    decoded[127] = 0;
    record.displayName = korvan_modules_framework::utf16ToUtf8(decoded);
    record.file = read.text(u"file", 260);
    record.fileName = read.text(u"filename", 260);
    record.setup = read.text(u"setup", 16);
    if (record.category == component_category::kComponent)
    {
        // A version text wins over the two build halves. Each half passes through an unsigned
        // 32-bit type, so a low half read as -1 becomes 0xFFFFFFFF without its sign extending into
        // the high half.
        if (!record.version.empty())
            record.build = componentBuild(record.version);
        else
            record.build = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(read.number(u"buildMS", 0))) << 32) +
                           static_cast<std::uint32_t>(read.number(u"buildLS", 0));
    }
    else if (record.category != component_category::kTesk)
        record.build = read.unsignedNumber(u"build");
    record.level = read.number(u"level", -1);
    record.base = read.number(u"base", -1);
    record.size = read.number(u"size", -1);
    record.versionId = read.number(u"versionid", 0);
    if (record.build > 0)
        record.flags |= component_flag::kHasBuild;
    record.agreed = read.number(u"Agreed", 0);
    record.id = read.number(u"id", -1);
    record.interval = read.number(u"interval", -1);
    if (record.type.empty())
        record.type = "module";
    // "basepath" and "baseindex" are consulted only when "file" is empty or "base" is -1, so the
    // primary keys win when both are present.
    if (record.file.empty())
        record.file = read.text(u"basepath", 260);
    if (record.base == -1)
        record.base = read.number(u"baseindex", -1);
    return true;
}

}  // namespace updater
