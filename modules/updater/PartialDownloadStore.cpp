#include "modules/updater/PartialDownloadStore.h"

#include <cstdio>
#include <random>
#include <system_error>
#include <vector>

#include "modules/updater/IniSection.h"
#include "platform/modules/ModuleText.h"

namespace updater
{
namespace
{
constexpr std::u16string_view kFileKey = u"file";
constexpr std::u16string_view kDateKey = u"date";

bool isKeptName(const std::string& name)
{
    unsigned int number = 0;
    char tail = 0;
    return name.size() == 20 && std::sscanf(name.c_str(), "zelk%8X.dll.nu%c", &number, &tail) == 2 && tail == 'p';
}

std::int64_t dateOf(const char16_t* text)
{
    if (text == nullptr)
        return 0;
    const std::string digits = korvan_modules_framework::utf16ToUtf8(text);
    try
    {
        return std::stoll(digits);
    }
    catch (const std::exception&)
    {
        return 0;
    }
}
}  // namespace

PartialDownloadStore::PartialDownloadStore(std::filesystem::path cacheFolder)
    : m_folder(std::move(cacheFolder)), m_index(m_folder / "index.ini")
{
}

std::optional<std::filesystem::path> PartialDownloadStore::keptFileOf(std::u16string_view key) const
{
    const ini::IniSection* section = m_index.findSection(key);
    const char16_t* value = section == nullptr ? nullptr : section->getString(kFileKey, nullptr);
    if (value == nullptr || *value == 0)
        return std::nullopt;
    const std::string name = korvan_modules_framework::utf16ToUtf8(value);
    if (!isKeptName(name))
        return std::nullopt;
    return m_folder / name;
}

bool PartialDownloadStore::keep(std::string_view key, const std::filesystem::path& file, std::int64_t now)
{
    drop(key);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size == 0)
        return false;
    std::filesystem::create_directories(m_folder, error);
    std::random_device random;
    std::filesystem::path kept;
    for (int attempt = 0; attempt < 32 && kept.empty(); ++attempt)
    {
        char name[32];
        std::snprintf(name, sizeof name, "zelk%08X.dll.nup", static_cast<unsigned int>(random()));
        if (!std::filesystem::exists(std::filesystem::symlink_status(m_folder / name, error)))
            kept = m_folder / name;
    }
    if (kept.empty())
        return false;
    std::filesystem::rename(file, kept, error);
    if (error)
    {
        // Another file system: copied, then the original goes.
        error.clear();
        if (!std::filesystem::copy_file(file, kept, std::filesystem::copy_options::overwrite_existing, error))
            return false;
        std::filesystem::remove(file, error);
    }
    const std::u16string section = korvan_modules_framework::utf8ToUtf16(key);
    ini::IniSection& entry = m_index.getOrAddSection(section);
    if (!entry.set(kFileKey, korvan_modules_framework::utf8ToUtf16(kept.filename().string())) ||
        !entry.set(kDateKey, korvan_modules_framework::utf8ToUtf16(std::to_string(now))) || !m_index.save())
    {
        m_index.removeSection(section);
        std::filesystem::remove(kept, error);
        return false;
    }
    return true;
}

std::optional<std::filesystem::path> PartialDownloadStore::find(std::string_view key) const
{
    std::optional<std::filesystem::path> kept = keptFileOf(korvan_modules_framework::utf8ToUtf16(key));
    std::error_code error;
    if (!kept || !std::filesystem::is_regular_file(std::filesystem::symlink_status(*kept, error)))
        return std::nullopt;
    return kept;
}

void PartialDownloadStore::drop(std::string_view key)
{
    const std::u16string section = korvan_modules_framework::utf8ToUtf16(key);
    if (m_index.findSection(section) == nullptr)
        return;
    std::error_code error;
    if (const std::optional<std::filesystem::path> kept = keptFileOf(section))
        std::filesystem::remove(*kept, error);
    m_index.removeSection(section);
    m_index.save();
}

void PartialDownloadStore::forgetOld(std::int64_t now)
{
    std::vector<std::u16string> old;
    for (std::size_t i = m_index.sectionCount(); i-- > 0;)
    {
        const ini::IniSection* section = m_index.sectionAt(i);
        const std::int64_t date = dateOf(section->getString(kDateKey, nullptr));
        if (now - date > kMaxAgeSeconds || date - now > kMaxAgeSeconds)
            old.push_back(section->name());
    }
    for (const std::u16string& name : old)
        drop(korvan_modules_framework::utf16ToUtf8(name));
}

}  // namespace updater
