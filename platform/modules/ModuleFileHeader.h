#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corelib
{
// A module file carries at byte offset 80 the 16-byte magic "Korvan module" padded with zero bytes, at 96 the
// 32-bit little-endian length of a record area that starts at 100, and in that area records {u32 type, u32 length,
// data}. Type 1 holds the build (u32), type 2 the version text (narrow). Data modules add one record of type 3 per
// resource {u32 id, u32 offset from the start of the file, u32 size}. Type 4, when present, names the module
// (narrow) and type 5 gives its platform (u32); files without them are modules of this program named by their file.
constexpr std::size_t kModuleMagicOffset = 80;
constexpr std::size_t kModuleRecordLengthOffset = 96;
constexpr std::size_t kModuleRecordsOffset = 100;
constexpr std::uint32_t kModuleRecordBuild = 1;
constexpr std::uint32_t kModuleRecordVersion = 2;
constexpr std::uint32_t kModuleRecordResource = 3;
constexpr std::uint32_t kModuleRecordTypeName = 4;
constexpr std::uint32_t kModuleRecordPlatform = 5;

struct ModuleResourceEntry
{
    std::uint32_t id = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

struct ModuleHeader
{
    std::optional<std::uint32_t> build;
    std::optional<std::string> version;
    std::optional<std::string> typeName;
    std::optional<std::uint32_t> platform;
    std::vector<ModuleResourceEntry> resources;
};

// Reads the header of a module image; none for an image shorter than 100 bytes, without the magic, or whose
// record area does not fit in the image. Records are read while 8 bytes remain and their data fits; the first
// record of each of the types 1, 2, 4 and 5 counts (types 1 and 5 only with 4 bytes of data).
std::optional<ModuleHeader> readModuleHeader(const std::uint8_t* image, std::size_t size);

// True when every resource lies inside a file of the given size.
bool resourcesFit(const ModuleHeader& header, std::uint64_t fileSize);

}  // namespace corelib
