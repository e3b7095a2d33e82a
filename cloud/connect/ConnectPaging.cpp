/*
 * Bounds the page size of a list call and writes and reads the tokens that tell a later call where
 * to resume. Both kinds of token are decimal text in base64 with the padding cut off, so the
 * reading side puts the padding back before it decodes. A page token also carries the page size
 * and is accepted only if rebuilding it gives the same text, so a listing must keep one page size
 * from call to call.
 */
#include "cloud/connect/ConnectPaging.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "common/utils/Base64.h"

namespace vq::server::connect_integration
{

std::uint32_t clampPageSize(std::uint32_t requested, std::uint32_t maximumBatchSize) noexcept
{
    constexpr std::uint32_t kDefaultPageSize = 100;
    const std::uint32_t size = requested == 0 ? kDefaultPageSize : requested;
    // A maximum of 0 counts as 1, so the result is never 0: 0 requested with a maximum of 50 gives
    // 50, and 5 requested with a maximum of 0 gives 1.
    return std::min(size, std::max<std::uint32_t>(maximumBatchSize, 1));
}

namespace
{

std::string unpaddedBase64(const std::string& text)
{
    std::string token = utils::encodeBase64(text);
    while (!token.empty() && token.back() == '=')
        token.pop_back();
    return token;
}

}  // namespace

std::string makePageToken(std::uint32_t pageSize, std::int64_t lastId)
{
    return unpaddedBase64(fmt::format("{};{}", lastId, pageSize));
}

std::string makeDeltaToken(std::int64_t lastId)
{
    return unpaddedBase64(fmt::format("{}", lastId));
}

std::optional<std::int64_t> parseDeltaToken(std::string_view token)
{
    std::string padded(token);
    // The outer remainder keeps a full length as it is: 6 characters get two '=', 8 get none
    // instead of four.
    padded.append((4 - padded.size() % 4) % 4, '=');
    const std::optional<std::string> text = utils::decodeBase64(padded);
    if (!text || text->empty())
        return std::nullopt;
    std::int64_t lastId = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), lastId);
    // The number must fill the whole text, so "12x" is refused; -1 is the lowest id taken.
    if (error != std::errc() || end != text->data() + text->size() || lastId < -1)
        return std::nullopt;
    return lastId;
}

std::optional<std::int64_t> checkPageToken(std::string_view token, std::uint32_t pageSize)
{
    std::string padded(token);
    padded.append((4 - padded.size() % 4) % 4, '=');
    const std::optional<std::string> text = utils::decodeBase64(padded);
    if (!text)
        return std::nullopt;
    const std::string_view decoded(*text);
    // Without a ';' the whole text is taken as the id; the comparison below then refuses the
    // token.
    const std::string_view first = decoded.substr(0, decoded.find(';'));
    std::int64_t lastId = 0;
    const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), lastId);
    if (error != std::errc() || end != first.data() + first.size())
        return std::nullopt;
    // Only the exact text this server writes for this page size is a token of this listing.
    if (makePageToken(pageSize, lastId) != token)
        return std::nullopt;
    return lastId;
}

}  // namespace vq::server::connect_integration
