#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "modules/updater/IniFile.h"

namespace updater
{
// Parts of downloads that broke off, kept in the cache folder between update runs so that a later run continues
// them with a range request rather than starting over. The folder's "index.ini" names each part by its download
// key (the address it came from), with the kept file ("zelk%08X.dll.nup" in the folder) and the time it was kept.
// The index is written after every change.
class PartialDownloadStore
{
public:
    explicit PartialDownloadStore(std::filesystem::path cacheFolder);

    // Moves the file into the store under the key, in place of what the key held. False when nothing was kept: the
    // file is missing or empty, or the key cannot be a name in the index.
    bool keep(std::string_view key, const std::filesystem::path& file, std::int64_t now);
    // The key's kept part when its file is still there.
    std::optional<std::filesystem::path> find(std::string_view key) const;
    // Deletes the key's kept part and its entry.
    void drop(std::string_view key);
    // Drops every part kept more than two weeks before now, or dated as far after it (a clock set back).
    void forgetOld(std::int64_t now);

    static constexpr std::int64_t kMaxAgeSeconds = 14 * 24 * 3600;

private:
    // Only a plain name in the cache folder is a kept part: the index may not point the store elsewhere.
    std::optional<std::filesystem::path> keptFileOf(std::u16string_view key) const;

    std::filesystem::path m_folder;
    ini::IniFile m_index;
};

}  // namespace updater
