#include "common/utils/SizeText.h"

#include <bit>
#include <cmath>

#include <fmt/format.h>

#include "common/utils/TextConversion.h"

namespace utils
{

std::u16string formatByteSize(std::uint64_t bytes)
{
    static constexpr const char* kUnits[] = {"", "K", "M", "G", "T"};
    int k = 0;
    if (bytes != 0)
        k = std::min(static_cast<int>(std::bit_width(bytes) - 1) / 10, 4);
    const double value = static_cast<double>(bytes) / std::pow(1024.0, k);
    const double shown = std::trunc(value * 10) / 10;
    // fmt writes a double in the shortest form that reads back exactly, so 2.0 is "2".
    return toWide(fmt::format("{}{}B", shown, kUnits[k]));
}

}  // namespace utils
