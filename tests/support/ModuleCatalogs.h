#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace vqtest
{
// Module files trusted as the server trusts the ones it ships: through a catalog beside each file ("<file>.cat"),
// signed with the build's module signing key, whose chain ends at the root the build puts into its roots folder.

inline std::filesystem::path buildModuleRoots()
{
    return VQ_BINARY_DIR "/modules/roots";
}

// Writes one catalog that lists every file, by the project's packer, and puts a copy beside each file; false when
// the packer fails.
inline bool catalogModuleFiles(const std::vector<std::filesystem::path>& files)
{
    if (files.empty())
        return true;
    const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
    const std::filesystem::path made = files.front().string() + ".made.cat";
    std::string command = std::string("/usr/bin/python3 ") + quoted(VQ_SOURCE_DIR "/scripts/pack-module") +
                          " catalog --key " + quoted(VQ_BINARY_DIR "/modules/signing/signer.key") + " --certificate " +
                          quoted(VQ_BINARY_DIR "/modules/signing/signer.pem") + " " + quoted(made.string());
    for (const std::filesystem::path& file : files)
        command += " " + quoted(file.string());
    if (std::system(command.c_str()) != 0)
        return false;
    std::error_code error;
    for (const std::filesystem::path& file : files)
    {
        std::filesystem::copy_file(made, file.string() + ".cat", std::filesystem::copy_options::overwrite_existing,
                                   error);
        if (error)
            return false;
    }
    std::filesystem::remove(made, error);
    return true;
}

// Changes one byte of a file in place, as a file changed after its catalog was made.
inline void flipByte(const std::filesystem::path& file, std::streamoff offset)
{
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekg(offset);
    const char original = static_cast<char>(stream.get());
    stream.seekp(offset);
    stream.put(static_cast<char>(original ^ 0x01));
}

}  // namespace vqtest
