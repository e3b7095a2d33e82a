#include "resmod/texts/CodeTextTables.h"

#include <algorithm>
#include <iterator>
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

// Sorted by code: a lower-bound search finds a category.
constexpr Row kCategoryRows[] = {
    {0, 0x09100000},   {1, 0x09100019},   {3, 0x0910002D},   {4, 0x09100033},   {5, 0x0910005D},   {7, 0x0910004D},
    {10, 0x09100089},  {11, 0x0910008A},  {12, 0x09100008},  {15, 0x09100086},  {16, 0x09100007},  {18, 0x0910005B},
    {19, 0x09100083},  {20, 0x09100028},  {21, 0x09100029},  {23, 0x0910001E},  {28, 0x09100087},  {30, 0x09100044},
    {37, 0x09100032},  {38, 0x09100048},  {39, 0x0910004A},  {45, 0x09100074},  {46, 0x0910008C},  {47, 0x09100062},
    {48, 0x0910006F},  {49, 0x0910004F},  {51, 0x09100039},  {52, 0x09100068},  {53, 0x09100077},  {54, 0x09100045},
    {99, 0x09100054},  {200, 0x09100002}, {201, 0x09100003}, {202, 0x09100004}, {203, 0x09100006}, {204, 0x09100009},
    {205, 0x0910000A}, {206, 0x0910000B}, {207, 0x0910000C}, {208, 0x0910000D}, {209, 0x0910000E}, {210, 0x0910000F},
    {211, 0x09100010}, {212, 0x09100011}, {213, 0x09100012}, {214, 0x09100013}, {216, 0x09100014}, {217, 0x09100015},
    {218, 0x09100017}, {219, 0x0910001A}, {220, 0x0910001B}, {222, 0x0910001C}, {223, 0x0910001D}, {225, 0x0910001F},
    {226, 0x09100020}, {227, 0x09100021}, {228, 0x09100022}, {229, 0x09100023}, {230, 0x09100024}, {231, 0x09100026},
    {232, 0x0910002A}, {233, 0x09100025}, {234, 0x09100080}, {235, 0x0910002B}, {236, 0x09100049}, {237, 0x0910002C},
    {238, 0x0910002E}, {239, 0x0910002F}, {240, 0x09100030}, {241, 0x09100031}, {243, 0x09100005}, {244, 0x09100035},
    {245, 0x09100036}, {246, 0x09100037}, {247, 0x09100038}, {248, 0x0910003A}, {249, 0x0910003C}, {250, 0x0910003D},
    {251, 0x0910003E}, {252, 0x0910003F}, {253, 0x09100040}, {254, 0x09100041}, {255, 0x09100042}, {256, 0x09100046},
    {257, 0x0910004B}, {258, 0x0910004C}, {259, 0x0910004E}, {260, 0x09100050}, {261, 0x09100051}, {262, 0x09100052},
    {263, 0x09100053}, {264, 0x09100055}, {265, 0x09100056}, {266, 0x09100057}, {267, 0x09100059}, {268, 0x0910005A},
    {269, 0x0910005C}, {270, 0x0910005E}, {271, 0x09100060}, {272, 0x09100061}, {273, 0x0910005F}, {274, 0x09100063},
    {275, 0x09100064}, {276, 0x09100065}, {277, 0x09100066}, {278, 0x09100067}, {279, 0x09100069}, {280, 0x0910006A},
    {281, 0x0910006B}, {282, 0x0910006D}, {283, 0x0910006E}, {284, 0x09100070}, {285, 0x09100072}, {286, 0x09100071},
    {287, 0x09100073}, {288, 0x09100075}, {289, 0x09100076}, {290, 0x09100079}, {291, 0x0910007A}, {292, 0x0910007B},
    {293, 0x0910007C}, {294, 0x0910007D}, {295, 0x0910007E}, {296, 0x0910007F}, {297, 0x09100016}, {298, 0x09100081},
    {299, 0x09100084}, {300, 0x09100085}, {301, 0x09100088}, {302, 0x0910008B}, {303, 0x0910008D}, {304, 0x0910008E},
    {305, 0x09100034}, {306, 0x09100018}, {307, 0x0910006C}, {308, 0x09100043}, {309, 0x09100047}, {310, 0x09100027},
    {311, 0x0910003B}, {312, 0x09100058}, {313, 0x09100078}, {316, 0x09100082}, {512, 0x09100001},
};

constexpr Row kUrlActionRows[] = {
    {0, 0x0B020002},  {1, 0x0B020003},  {2, 0x0B020004},  {3, 0x0B020005},  {4, 0x0B020006},
    {50, 0x0B02000B}, {51, 0x0B02000C}, {52, 0x0B02000D}, {53, 0x0B02000E}, {54, 0x0B020006},
    {55, 0x0B020007}, {56, 0x0B020008}, {57, 0x0B020009}, {58, 0x0B02000A},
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

std::uint32_t categoryTextIdOfCode(std::uint32_t category) noexcept
{
    const Row* row = std::lower_bound(std::begin(kCategoryRows), std::end(kCategoryRows), category,
                                      [](const Row& entry, std::uint32_t code) { return entry.first < code; });
    return row != std::end(kCategoryRows) && row->first == category ? row->second : kNoTextId;
}

std::uint32_t urlActionTextIdOf(std::uint32_t action) noexcept
{
    return firstRow(kUrlActionRows, action);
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
    case 2:
        return categoryTextIdOfCode(code);
    case 3:
        return urlActionTextIdOf(code);
    case 0:
    case 1:
    case 4:
    case 5:
    case 8:
        // The event, plug-in, device and scanner tables come with the record renderers.
        return std::nullopt;
    default:
        return kNoTextId;
    }
}
}  // namespace resmod
