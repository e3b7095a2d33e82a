#pragma once

#include <filesystem>
#include <memory>

#include "modules/updater/IniFile.h"
#include "modules/updater/OptionStore.h"

namespace updater
{
// The option store in the section "Settings" of a profile file, held by the store itself (not the shared profile
// cache, so it takes no cache lock); every change writes the whole file back. Numbers are kept as unsigned decimal
// text.
class ProfileOptionStore : public OptionStore
{
public:
    // None for a path that names something other than a file of ours (a folder, an oversized file); a file that
    // does not exist yet gives an empty store that its first write creates.
    static std::unique_ptr<ProfileOptionStore> open(const std::filesystem::path& path);

    bool readString(std::string_view name, std::string& text) const override;
    bool readDword(std::string_view name, std::uint32_t& value) const override;
    bool writeDword(std::string_view name, std::uint32_t value) override;
    bool writeString(std::string_view name, std::string_view text) override;
    bool deleteValue(std::string_view name) override;

private:
    ProfileOptionStore() = default;

    ini::IniFile m_file;
};

}  // namespace updater
