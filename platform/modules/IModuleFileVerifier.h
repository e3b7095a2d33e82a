#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace korvan_modules_framework
{
// Decides whether a module file may be used. A file that cannot be read is not trusted.
class IModuleFileVerifier
{
public:
    virtual ~IModuleFileVerifier() = default;

    virtual bool verifyFile(const std::filesystem::path& file, std::uint32_t flags) const = 0;
    // The same decision for bytes already read, so that what was checked is what gets used.
    virtual bool verifyContent(const std::uint8_t* data, std::size_t size) const = 0;
    // The same decision for a file the caller has opened and will use through that descriptor: what is checked
    // is the open file, whatever its path names by then. file is the path it was opened by, for what lies beside.
    virtual bool verifyOpenedFile(int descriptor, const std::filesystem::path& file) const = 0;
};

using IModuleFileVerifierPtr = std::shared_ptr<const IModuleFileVerifier>;

}  // namespace korvan_modules_framework
