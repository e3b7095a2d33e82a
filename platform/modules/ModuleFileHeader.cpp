#include "platform/modules/ModuleFileHeader.h"

#include <cstring>

namespace corelib
{
namespace
{
constexpr char kModuleMagic[16] = "Korvan module";

std::uint32_t readLittleEndian32(const std::uint8_t* bytes) noexcept
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}
}  // namespace

std::optional<ModuleHeader> readModuleHeader(const std::uint8_t* image, std::size_t size)
{
    if (image == nullptr || size < kModuleRecordsOffset)
        return std::nullopt;
    if (std::memcmp(image + kModuleMagicOffset, kModuleMagic, sizeof(kModuleMagic)) != 0)
        return std::nullopt;
    const std::uint64_t areaLength = readLittleEndian32(image + kModuleRecordLengthOffset);
    if (areaLength > size - kModuleRecordsOffset)
        return std::nullopt;

    ModuleHeader header;
    const std::uint8_t* cursor = image + kModuleRecordsOffset;
    std::uint64_t remaining = areaLength;
    while (remaining >= 8)
    {
        const std::uint32_t type = readLittleEndian32(cursor);
        const std::uint32_t length = readLittleEndian32(cursor + 4);
        if (length > remaining - 8)
            break;
        const std::uint8_t* data = cursor + 8;
        if (type == kModuleRecordBuild && length == 4 && !header.build)
            header.build = readLittleEndian32(data);
        else if (type == kModuleRecordVersion && !header.version)
        {
            const auto* text = reinterpret_cast<const char*>(data);
            header.version = std::string(text, ::strnlen(text, length));
        }
        else if (type == kModuleRecordTypeName && !header.typeName)
        {
            const auto* text = reinterpret_cast<const char*>(data);
            header.typeName = std::string(text, ::strnlen(text, length));
        }
        else if (type == kModuleRecordPlatform && length == 4 && !header.platform)
            header.platform = readLittleEndian32(data);
        else if (type == kModuleRecordResource && length == 12)
            header.resources.push_back(
                {readLittleEndian32(data), readLittleEndian32(data + 4), readLittleEndian32(data + 8)});
        cursor += 8 + length;
        remaining -= 8 + static_cast<std::uint64_t>(length);
    }
    return header;
}

bool resourcesFit(const ModuleHeader& header, std::uint64_t fileSize)
{
    for (const ModuleResourceEntry& entry : header.resources)
    {
        if (static_cast<std::uint64_t>(entry.offset) + entry.size > fileSize)
            return false;
    }
    return true;
}

}  // namespace corelib
