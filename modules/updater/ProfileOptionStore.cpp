#include "modules/updater/ProfileOptionStore.h"

#include <system_error>

#include "platform/modules/ModuleText.h"

namespace updater
{
namespace
{
constexpr std::u16string_view kProfileSection = u"Settings";
constexpr std::uint32_t kProfileMissingMarker = 2147483647;

std::u16string profileWide(std::string_view text)
{
    return korvan_modules_framework::utf8ToUtf16(text);
}

// Names never carry a line break, '=' or brackets, and values no line break: they would change the file's
// structure.
bool profileName(std::string_view name)
{
    return !name.empty() && name.find_first_of("=\r\n[]") == std::string_view::npos;
}
}  // namespace

std::unique_ptr<ProfileOptionStore> ProfileOptionStore::open(const std::filesystem::path& path)
{
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if (error || (exists && !std::filesystem::is_regular_file(path, error)))
        return nullptr;
    std::unique_ptr<ProfileOptionStore> store(new ProfileOptionStore());
    // A file that is there but does not load (too large, unreadable) is no store to rewrite.
    if (!store->m_file.load(path) && exists)
        return nullptr;
    return store;
}

bool ProfileOptionStore::readString(std::string_view name, std::string& text) const
{
    const ini::IniSection* section = m_file.findSection(kProfileSection);
    const char16_t* value = section == nullptr ? nullptr : section->getString(profileWide(name), nullptr);
    text = value == nullptr ? std::string() : korvan_modules_framework::utf16ToUtf8(value);
    // A quoted value reads without its quotes, as the profile functions read it.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return value != nullptr;
}

bool ProfileOptionStore::readDword(std::string_view name, std::uint32_t& value) const
{
    std::string text;
    if (!readString(name, text))
        return false;
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos)
        return false;
    const bool negative = text[at] == '-';
    if (negative || text[at] == '+')
        ++at;
    // Numbers are written unsigned: a time past 2038 reads back as it was written.
    std::uint64_t number = 0;
    const std::size_t first = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        number = std::min<std::uint64_t>(number * 10 + static_cast<std::uint64_t>(text[at] - '0'), UINT32_MAX);
    if (at == first)
        return false;
    const auto result = static_cast<std::uint32_t>(negative ? 0u - static_cast<std::uint32_t>(number) : number);
    if (result == kProfileMissingMarker)
        return false;
    value = result;
    return true;
}

bool ProfileOptionStore::writeDword(std::string_view name, std::uint32_t value)
{
    return writeString(name, std::to_string(value));
}

bool ProfileOptionStore::writeString(std::string_view name, std::string_view text)
{
    if (!profileName(name) || text.find_first_of("\r\n") != std::string_view::npos)
        return false;
    if (!m_file.getOrAddSection(kProfileSection).set(profileWide(name), profileWide(text)))
        return false;
    return m_file.save();
}

bool ProfileOptionStore::deleteValue(std::string_view name)
{
    ini::IniSection* section = m_file.findSection(kProfileSection);
    if (section == nullptr || !section->remove(profileWide(name)))
        return true;
    return m_file.save();
}

}  // namespace updater
