#include "rules/alarms/BlockedAddressAlarmDetail.h"

#include "common/utils/TextConversion.h"
#include "db/access/DataAccessTime.h"

#include <boost/url/parse.hpp>
// Boost.URL is not installed as a compiled library: its sources are built here, in this one file.
#include <boost/url/src.hpp>

#include <fmt/format.h>

namespace rules
{
namespace
{

constexpr std::size_t kBlockedAddressDetailLimit = 512;

// Cuts at a character boundary so that the cut never leaves half a UTF-8 sequence behind.
std::string blockedAddressCutUtf8(std::string text, std::size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

}  // namespace

std::u16string blockedAddressAlarmDetail(std::u16string_view url)
{
    const std::string utf8 = utils::toUtf8(url);
    const auto parsed = boost::urls::parse_uri(utf8);
    if (!parsed)
        return std::u16string(da::cutUtf16View(url, kBlockedAddressDetailLimit));
    const auto& view = *parsed;
    std::string detail =
        fmt::format("{}://{}", std::string_view(view.scheme()), std::string_view(view.encoded_authority()));
    return utils::toWideReplacing(blockedAddressCutUtf8(std::move(detail), kBlockedAddressDetailLimit));
}

}  // namespace rules
