#include "common/utils/MacAddressText.h"

#include <iterator>

#include <fmt/format.h>

namespace utils
{

std::string formatMacAddress(std::uint64_t value, bool eightBytes)
{
    const int count = eightBytes ? 8 : 6;
    std::string text;
    text.reserve(static_cast<std::size_t>(count) * 3);
    for (int i = 0; i < count; ++i)
    {
        if (i != 0)
            text.push_back('-');
        fmt::format_to(std::back_inserter(text), "{:02X}", (value >> (8 * i)) & 0xFF);
    }
    return text;
}

}  // namespace utils
