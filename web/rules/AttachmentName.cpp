/*
 * Builds a download header that carries one name twice, filtered and encoded byte by byte in a
 * single pass.
 */
#include "web/rules/AttachmentName.h"

#include <cctype>

namespace web
{

std::string attachmentDisposition(const std::string& fileName)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string plain;
    std::string encoded;
    for (const char c : fileName)
    {
        // isalnum() is undefined for negative values, and the shift below needs a number from 0 to
        // 255.
        const auto byte = static_cast<unsigned char>(c);
        const bool printable = byte >= 0x20 && byte < 0x7f;
        plain.push_back(printable && c != '"' && c != '\\' && c != '/' ? c : '_');
        // attr-char of RFC 5987: letters, digits and a few marks go as they are, every other byte escaped.
        if (std::isalnum(byte) || c == '!' || c == '#' || c == '$' || c == '&' || c == '+' || c == '-' || c == '.' ||
            c == '^' || c == '_' || c == '`' || c == '|' || c == '~')
            encoded.push_back(c);
        else
        {
            encoded.push_back('%');
            // A two-byte "é" (C3 A9) becomes "%C3%A9" here and "__" in the plain name.
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0xf]);
        }
    }
    return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

}  // namespace web
