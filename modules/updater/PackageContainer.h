#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "modules/updater/VersionFile.h"

namespace updater
{
namespace container
{
constexpr std::uint32_t kNoContainer = 0x1012;
}  // namespace container

// A package: a profile header beginning with "[update_info]" (with at least filesize and crc), the marker
// "[update_data]\r\n", 0x1A and 0x00, one further byte, then filesize bytes of payload whose CRC-32 is crc.
struct PackageContainer
{
    VersionFile header;
    std::string headerText;
    std::string payload;
};

// 0, or kNoContainer when the header or marker is missing, the payload is short or its CRC does not match.
// headerOnly reads no payload and checks neither length nor CRC.
std::uint32_t readPackageContainer(std::string_view bytes, PackageContainer& package, bool headerOnly = false);

}  // namespace updater
