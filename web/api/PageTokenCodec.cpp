/*
 * Converts between short texts and unpadded base64, and reads numbers out of the decoded text.
 * tokenFirstNumber chains decodeTokenText and leadingInteger, and narrowToInt32 accepts their
 * optional result as it is, so an empty result passes through to the end of the chain.
 */
#include "web/api/PageTokenCodec.h"

#include <charconv>
#include <limits>

#include "common/utils/Base64.h"

namespace api_helper
{

std::string encodeTokenText(std::string_view text)
{
    std::string token = utils::encodeBase64(text);
    while (!token.empty() && token.back() == '=')
        token.pop_back();
    return token;
}

std::optional<std::string> decodeTokenText(std::string_view token)
{
    while (!token.empty() && token.back() == '=')
        token.remove_suffix(1);
    // One character over a multiple of four carries less than a byte: no encoder writes that.
    if (token.size() % 4 == 1)
        return std::nullopt;
    std::string padded(token);
    // Six characters get two '='; for eight the inner result is 4, which the outer modulo turns
    // into 0.
    padded.append((4 - padded.size() % 4) % 4, '=');
    return utils::decodeBase64(padded);
}

std::optional<std::int64_t> leadingInteger(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
    {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::string_view digits = text.substr(pos);
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, 10);
    // The unsigned from_chars takes no sign itself, so "+-5" has no digits and gives nothing.
    if (end == digits.data() || error != std::errc{})
        return std::nullopt;
    constexpr std::uint64_t maxPositive = 9223372036854775807ull;
    if (negative)
    {
        if (magnitude > maxPositive + 1)
            return std::nullopt;
        // 2^63 has no positive int64 form to negate, so that one magnitude maps straight to
        // INT64_MIN.
        return magnitude == maxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maxPositive)
        return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> tokenFirstNumber(std::string_view token)
{
    const auto text = decodeTokenText(token);
    if (!text)
        return std::nullopt;
    // Without a ';' find gives npos and the whole text is read.
    return leadingInteger(std::string_view(*text).substr(0, text->find(';')));
}

std::optional<std::int32_t> narrowToInt32(std::optional<std::int64_t> number)
{
    if (!number || *number < std::numeric_limits<std::int32_t>::min() ||
        *number > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*number);
}

}  // namespace api_helper
