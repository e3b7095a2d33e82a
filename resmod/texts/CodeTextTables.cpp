#include "resmod/texts/CodeTextTables.h"

#include <utility>

namespace resmod
{
namespace
{
using Row = std::pair<std::uint32_t, std::uint32_t>;

// Rows are read first to last; the first equal number answers (module 40 appears twice).
constexpr Row kModuleNameRows[] = {
    {5, 0x1E000003},  {16, 0x1E00000C}, {7, 0x1E000009},  {4, 0x1E000004},  {30, 0x1E00001F}, {51, 0x1E000024},
    {49, 0x1E000020}, {6, 0x1E000005},  {53, 0x1E000022}, {31, 0x1E000014}, {40, 0x1E000014}, {38, 0x1E000014},
    {40, 0x1E000014}, {39, 0x1E000014}, {34, 0x1E000014}, {37, 0x1E000014}, {23, 0x1E000012}, {48, 0x1E000023},
    {9, 0x1E000006},  {19, 0x1E00000E}, {47, 0x1E00001C}, {22, 0x1E000011}, {50, 0x1E000021}, {25, 0x1E000015},
    {41, 0x1E00001E}, {52, 0x1E000025}, {1, 0x1E000001},  {15, 0x1E00000B}, {43, 0x1E000018}, {36, 0x1E000017},
    {21, 0x1E000010}, {24, 0x1E000013}, {2, 0x1E000002},  {20, 0x1E00000F}, {45, 0x1E000019}, {35, 0x1E00001A},
    {3, 0x1E000000},  {44, 0x1E00001B}, {14, 0x1E00000A}, {11, 0x1E000007}, {32, 0x1E000016}, {46, 0x1E00001D},
    {10, 0x1E000008}, {18, 0x1E00000D}, {56, 0x1E000027}, {61, 0x1E000027}, {59, 0x1E000028}, {63, 0x1E000029},
};

constexpr Row kKindSixRows[] = {
    {0, 0x1700000C},  {1, 0x17000000},  {2, 0x17000001},  {3, 0x17000002},  {4, 0x17000003},  {5, 0x1700000C},
    {6, 0x1700000C},  {8, 0x17000004},  {10, 0x17000005}, {13, 0x17000006}, {14, 0x17000007}, {15, 0x17000008},
    {64, 0x1700000C}, {65, 0x17000009}, {66, 0x1700000A}, {67, 0x1700000B},
};

template <std::size_t N>
std::uint32_t firstRow(const Row (&rows)[N], std::uint32_t code) noexcept
{
    for (const Row& row : rows)
    {
        if (row.first == code)
            return row.second;
    }
    return kNoTextId;
}
}  // namespace

std::uint32_t moduleNameTextIdOf(std::uint32_t moduleNumber) noexcept
{
    return firstRow(kModuleNameRows, moduleNumber);
}

std::optional<std::uint32_t> textIdOfCode(std::uint32_t kind, std::uint32_t code) noexcept
{
    switch (kind)
    {
    case 6:
        return firstRow(kKindSixRows, code);
    case 7:
        return code;
    case 9:
        return moduleNameTextIdOf(code);
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
        // The event, plug-in, category, device and scanner tables come with the record renderers.
        return std::nullopt;
    default:
        return kNoTextId;
    }
}
}  // namespace resmod
