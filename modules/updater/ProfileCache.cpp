#include "modules/updater/ProfileCache.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "modules/updater/IniFile.h"

namespace ini
{
namespace
{
// Files in the order they were first opened.
std::vector<std::unique_ptr<IniFile>>& cachedFiles()
{
    static std::vector<std::unique_ptr<IniFile>> files;
    return files;
}

std::size_t lengthOf(const char16_t* text)
{
    return text == nullptr ? 0 : std::char_traits<char16_t>::length(text);
}

// Paths name the same file only when they are the same: this file system tells letter cases apart.
std::vector<std::unique_ptr<IniFile>>::iterator findCached(const std::filesystem::path& path)
{
    auto& files = cachedFiles();
    return std::find_if(files.begin(), files.end(), [&](const auto& file) { return file->path() == path; });
}
}  // namespace

std::recursive_mutex& cacheLock() noexcept
{
    static std::recursive_mutex lock;
    return lock;
}

IniFile* openCached(const std::filesystem::path& path)
{
    if (path.empty())
        return nullptr;
    const std::lock_guard lock(cacheLock());
    const auto found = findCached(path);
    if (found != cachedFiles().end())
    {
        if (!(*found)->loaded())
            (*found)->load();
        return found->get();
    }
    cachedFiles().push_back(std::make_unique<IniFile>(path));
    return cachedFiles().back().get();
}

std::int32_t getPrivateProfileInt(const char16_t* section, const char16_t* key, std::int32_t defaultValue,
                                  const std::filesystem::path& path)
{
    if (section == nullptr || key == nullptr)
        return defaultValue;
    const std::lock_guard lock(cacheLock());
    const IniFile* file = openCached(path);
    return file == nullptr ? defaultValue : file->getInt(section, key, defaultValue);
}

std::uint32_t getPrivateProfileSection(const char16_t* section, char16_t* buffer, std::uint32_t size,
                                       const std::filesystem::path& path)
{
    if (section == nullptr || buffer == nullptr || size == 0)
        return 0;
    const std::lock_guard lock(cacheLock());
    const IniFile* file = openCached(path);
    const IniSection* found = file == nullptr ? nullptr : file->findSection(section);
    if (found == nullptr)
        return 0;
    std::size_t written = 0;
    for (std::size_t i = 0; i < found->size(); ++i)
    {
        const std::u16string_view key = found->keyAt(i);
        const std::u16string_view value = found->valueAt(i);
        if (written + key.size() + value.size() + 2 >= size)
            return size >= 2 ? size - 2 : 0;
        std::copy(key.begin(), key.end(), buffer + written);
        written += key.size();
        buffer[written++] = u'=';
        std::copy(value.begin(), value.end(), buffer + written);
        written += value.size();
        buffer[written++] = 0;
    }
    buffer[written] = 0;
    return static_cast<std::uint32_t>(written);
}

std::uint32_t getPrivateProfileString(const char16_t* section, const char16_t* key, const char16_t* defaultValue,
                                      char16_t* buffer, std::uint32_t size, const std::filesystem::path& path)
{
    if (section == nullptr || key == nullptr || buffer == nullptr || size == 0)
        return 0;
    const std::lock_guard lock(cacheLock());
    const IniFile* file = openCached(path);
    const char16_t* stored = file == nullptr ? nullptr : file->getString(section, key, nullptr);
    std::u16string_view value = stored != nullptr ? stored : defaultValue != nullptr ? defaultValue : u"";
    bool tooLong = false;
    if (stored != nullptr && value.size() >= 2 && value.front() == u'"' && value.back() == u'"' &&
        value.size() - 1 <= size)
        value = value.substr(1, value.size() - 2);
    else if (value.size() >= size)
        tooLong = size > 2;
    // What does not fit is cut to the count reported.
    const std::size_t copied = std::min<std::size_t>(value.size(), tooLong ? size - 2 : size - 1);
    std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(copied), buffer);
    buffer[copied] = 0;
    return static_cast<std::uint32_t>(copied);
}

bool writePrivateProfileString(const char16_t* section, const char16_t* key, const char16_t* value,
                               const std::filesystem::path& path)
{
    const std::lock_guard lock(cacheLock());
    if (section == nullptr)
    {
        if (key != nullptr || value != nullptr)
            return false;
        forget(path);
        return true;
    }
    if (key == nullptr || value == nullptr)
        return false;
    IniFile* file = openCached(path);
    if (file == nullptr)
        return false;
    if (!file->getOrAddSection(std::u16string_view(section, lengthOf(section))).set(key, value))
        return false;
    return file->save();
}

void forget(const std::filesystem::path& path)
{
    const std::lock_guard lock(cacheLock());
    const auto found = findCached(path);
    if (found != cachedFiles().end())
        cachedFiles().erase(found);
}

void releaseAll()
{
    const std::lock_guard lock(cacheLock());
    cachedFiles().clear();
}

}  // namespace ini
