#include "modules/updater/PackageContainer.h"

#include <boost/algorithm/string/predicate.hpp>

#include "corelib/runtime/Checksums.h"

namespace updater
{
namespace
{
constexpr std::string_view kHeaderStart = "[update_info]";
constexpr std::string_view kMarker = "[update_data]\r\n\x1A";
constexpr std::size_t kPayloadOffset = 17;
constexpr std::size_t kHeaderOnlyBytes = 4096;

std::size_t findNoCase(std::string_view bytes, std::string_view wanted, std::size_t from, std::size_t reserve)
{
    for (std::size_t at = bytes.find('[', from); at != std::string_view::npos && at + reserve <= bytes.size();
         at = bytes.find('[', at + 1))
        if (boost::algorithm::iequals(bytes.substr(at, wanted.size()), wanted))
            return at;
    return std::string_view::npos;
}

// A decimal integer; none for anything else (an empty value, trailing text, out of range).
std::optional<std::int64_t> signedDecimal(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    std::size_t used = 0;
    try
    {
        const long long value = std::stoll(*text, &used, 10);
        return used == text->size() ? std::optional<std::int64_t>(value) : std::nullopt;
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}
}  // namespace

std::uint32_t readPackageContainer(std::string_view bytes, PackageContainer& package, bool headerOnly)
{
    package = PackageContainer{};
    if (headerOnly && bytes.size() > kHeaderOnlyBytes)
        bytes = bytes.substr(0, kHeaderOnlyBytes);
    const std::size_t header = findNoCase(bytes, kHeaderStart, 0, kHeaderStart.size() + 1);
    if (header == std::string_view::npos)
        return container::kNoContainer;
    std::size_t marker = header;
    for (;;)
    {
        marker = findNoCase(bytes, kMarker, marker + 1, kPayloadOffset + 1);
        if (marker == std::string_view::npos)
            return container::kNoContainer;
        if (bytes[marker + kMarker.size()] == '\0')
            break;
    }
    package.headerText = std::string(bytes.substr(header, marker - header));
    package.header = VersionFile::parse(package.headerText);
    if (headerOnly)
        return 0;

    const std::optional<std::int64_t> size = signedDecimal(package.header.value("update_info", "filesize"));
    const std::optional<std::int64_t> crc = signedDecimal(package.header.value("update_info", "crc"));
    const std::size_t start = marker + kPayloadOffset;
    const std::uint64_t length = size && *size > 0 ? static_cast<std::uint64_t>(*size) : 0;
    if ((size && *size < 0) || start > bytes.size() || bytes.size() - start < length)
        return container::kNoContainer;
    const std::string_view payload = bytes.substr(start, static_cast<std::size_t>(length));
    const std::uint32_t actual = payload.empty() ? 0 : corelib::crc32Update(payload.data(), payload.size(), 0);
    // The header writes the CRC as a signed 32-bit number; a missing one reads as -1.
    const std::int64_t expected = crc.value_or(-1);
    if (expected < INT32_MIN || expected > INT32_MAX || static_cast<std::int32_t>(actual) != expected)
        return container::kNoContainer;
    package.payload = std::string(payload);
    return 0;
}

}  // namespace updater
