/*
 * Converts between bytes and base64url text by passing through the standard Base64 functions and
 * exchanging two characters of the alphabet. Padding is dropped when encoding and rebuilt when
 * decoding. Text that cannot be decoded ends in decode_error.
 */
#include "common/utils/Base64Url.h"

#include <optional>

#include "common/utils/Base64.h"

namespace base64
{

std::string encodeUrl(std::string_view bytes)
{
    std::string text = utils::encodeBase64(bytes);
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    for (char& c : text)
    {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return text;
}

std::string decodeUrl(std::string_view text)
{
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    std::string standard;
    standard.reserve(text.size() + 3);
    // Standard '+' and '/' pass as well: tokens from some issuers carry them.
    for (char c : text)
        standard.push_back(c == '-' ? '+' : c == '_' ? '/' : c);
    // Two characters left over carry one byte and three carry two, so they are completed with two
    // or one '='. A single one holds six bits, less than a byte, and is refused.
    if (standard.size() % 4 == 1)
        throw decode_error("Invalid base64url length");
    while (standard.size() % 4 != 0)
        standard.push_back('=');
    std::optional<std::string> bytes = utils::decodeBase64(standard);
    if (!bytes)
        throw decode_error("Invalid base64url text");
    return std::move(*bytes);
}

}  // namespace base64
