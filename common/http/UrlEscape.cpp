#include "common/http/UrlEscape.h"

#include <string_view>

namespace utils
{

std::string escapeUrl(std::string_view url)
{
    static constexpr std::string_view kEscaped = " \"%&<>[\\]^`{|}";
    static constexpr char kDigits[] = "0123456789ABCDEF";

    std::size_t end = url.find('?');
    if (end == std::string_view::npos)
        end = url.find('#');
    if (end == std::string_view::npos)
        end = url.size();

    std::string result;
    result.reserve(url.size());
    for (std::size_t i = 0; i < end; ++i)
    {
        const auto byte = static_cast<unsigned char>(url[i]);
        if (byte >= 0x80 || kEscaped.find(static_cast<char>(byte)) != std::string_view::npos)
        {
            result += '%';
            result += kDigits[byte >> 4];
            result += kDigits[byte & 0x0F];
        }
        else
        {
            result += static_cast<char>(byte);
        }
    }
    result.append(url.substr(end));
    return result;
}

}  // namespace utils
