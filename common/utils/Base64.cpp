#include "common/utils/Base64.h"

#include "corelib/runtime/Base64Codec.h"

namespace utils
{

std::string encodeBase64(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    std::size_t size = 0;
    corelib::base64Encode(bytes.data(), bytes.size(), nullptr, 0, &size);
    std::string out(size, '\0');
    if (!corelib::base64Encode(bytes.data(), bytes.size(), out.data(), out.size(), &size))
        return {};
    out.resize(size - 1);
    return out;
}

std::optional<std::string> decodeBase64(std::string_view text)
{
    // The runtime's decoder skips blanks and stops at the first "=": this form admits neither, so the text is
    // checked whole before it is decoded.
    if (text.size() % 4 != 0)
        return std::nullopt;
    if (text.empty())
        return std::string();
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    for (std::size_t i = 0; i < text.size() - padding; ++i)
        if (!corelib::isBase64Char(text[i]))
            return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    std::size_t size = 0;
    if (!corelib::base64Decode(text.data(), text.size(), out.data(), out.size(), &size))
        return std::nullopt;
    out.resize(size);
    return out;
}

}  // namespace utils
