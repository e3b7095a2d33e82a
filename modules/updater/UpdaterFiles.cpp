/*
 * Helpers for tidying module folders, which parse build numbers, classify, list and delete
 * entries, and report file system errors through their return values.
 */
#include "modules/updater/UpdaterFiles.h"

#include <system_error>

namespace updater
{
std::optional<std::uint64_t> parseDecimal64(std::string_view text)
{
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so value never wraps: after 1844674407370955161 a last digit
        // 5 still fits, while 6 gives none.
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool isRealDirectory(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::symlink_status(path, error)) && !error;
}

bool isPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

std::vector<std::filesystem::path> entriesOf(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    // The paths are gathered before the caller deletes any of them; an error midway ends the loop
    // and keeps those found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    return entries;
}

bool deleteTree(const std::filesystem::path& path)
{
    // remove_all removes a link as a link and never descends through one.
    std::error_code error;
    std::filesystem::remove_all(path, error);
    // A path that was already missing raises no error, so it counts as deleted.
    return !error;
}

}  // namespace updater
