/*
 * Maps the numeric codes of mail records to text ids, turns reasons and IPv4 addresses into
 * finished text, and ranks a record by severity. Actions, sources, defenses and reasons are looked
 * up in constant tables, and the status goes through a switch. The id functions load no wording
 * themselves; reasonText takes its id on to the localised text in the caller's language. Nothing
 * here keeps state, so the functions can be called in any order.
 */
#include "resmod/renderers/MailLogTexts.h"

#include <algorithm>
#include <array>

#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
// Added to a row's offset to form the text id: code 229 has offset 143 (0x8F), which gives
// 0x0010008F.
constexpr std::uint32_t kReasonTextBase = 0x00100000;
// Upper limit in UTF-16 units; reasonText cuts a longer text to this length.
constexpr std::size_t kReasonUnits = 1023;

// The ids do not follow the order of the codes, and some are shared: 25 and 29 have one text, 27
// and 30 another. An id therefore cannot be computed from its code.
constexpr CodeText kMailActionTexts[] = {
    {1, 0x1D020005},  {2, 0x1D020006},  {3, 0x1D020007},  {4, 0x1D020008},  {5, 0x1D02000A},  {6, 0x1D020009},
    {7, 0x1D02000B},  {8, 0x1D02000C},  {9, 0x1D02000E},  {10, 0x1D020012}, {11, 0x1D020013}, {13, 0x1D020010},
    {14, 0x1D020011}, {15, 0x1D02004C}, {16, 0x1D02004D}, {17, 0x1D02004E}, {18, 0x1D02004B}, {19, 0x1D02004F},
    {20, 0x1D020050}, {21, 0x1D020051}, {22, 0x1D020052}, {23, 0x1D020053}, {24, 0x1D02005D}, {25, 0x1D02006A},
    {26, 0x1D02006B}, {27, 0x1D02006C}, {28, 0x1D02006D}, {29, 0x1D02006A}, {30, 0x1D02006C},
};

// Matched on the whole value before mailSourceTextId falls back to bit 0x10. The order matters for
// 17 (0x11), which has that bit set but gets a text of its own.
constexpr CodeText kMailSourceTexts[] = {
    {17, 0x1D02001B}, {33, 0x1D020020}, {34, 0x1D02001F}, {36, 0x1D020021}, {65, 0x1D020022}};

// The codes are bit masks and the row order is their priority, so the rows must not be sorted: 0x4
// and 0x2 have to stay ahead of 0x1.
constexpr CodeText kMailDefenseTexts[] = {{0x4, 0x1D020015},  {0x2, 0x1D020014},  {0x1, 0x1D020016}, {0x8, 0x1D020017},
                                          {0x10, 0x1D020058}, {0x20, 0x1D02005F}, {0x40, 0x1D020069}};

// Reason codes and the offsets of their texts from the first reason text, sorted by code.
struct ReasonRow
{
    std::uint32_t code;
    std::uint32_t text;
};
// Offsets neither rise steadily with the code nor are unique: 229 jumps to 143, and 841 to 843
// share 173. A new code needs its own row.
constexpr ReasonRow kReasonRows[] = {
    {0, 0},      {1, 1},      {2, 2},      {3, 3},      {4, 4},      {5, 5},      {6, 6},      {7, 7},      {8, 8},
    {9, 9},      {21, 10},    {22, 11},    {23, 12},    {24, 13},    {25, 17},    {26, 18},    {27, 19},    {41, 14},
    {42, 14},    {43, 15},    {44, 16},    {45, 16},    {61, 20},    {62, 21},    {63, 22},    {64, 23},    {65, 24},
    {81, 25},    {82, 26},    {83, 27},    {101, 28},   {102, 29},   {103, 30},   {201, 31},   {202, 32},   {203, 33},
    {204, 34},   {221, 35},   {222, 36},   {223, 37},   {224, 38},   {225, 39},   {226, 40},   {227, 41},   {228, 42},
    {229, 143},  {230, 159},  {231, 162},  {232, 163},  {233, 164},  {234, 165},  {235, 166},  {236, 172},  {281, 43},
    {282, 44},   {283, 45},   {284, 46},   {285, 47},   {301, 48},   {302, 49},   {303, 50},   {304, 51},   {305, 52},
    {321, 53},   {322, 54},   {323, 55},   {324, 56},   {325, 57},   {341, 58},   {342, 59},   {343, 60},   {344, 61},
    {345, 62},   {346, 63},   {347, 64},   {348, 65},   {349, 66},   {361, 67},   {362, 68},   {363, 69},   {364, 70},
    {365, 71},   {381, 72},   {382, 73},   {383, 74},   {384, 75},   {385, 76},   {401, 77},   {402, 78},   {403, 79},
    {404, 80},   {405, 81},   {406, 82},   {407, 83},   {421, 84},   {422, 85},   {423, 86},   {424, 87},   {425, 88},
    {441, 89},   {442, 90},   {443, 144},  {444, 145},  {461, 91},   {462, 146},  {481, 92},   {482, 147},  {501, 93},
    {502, 94},   {503, 95},   {504, 96},   {505, 97},   {521, 98},   {522, 99},   {523, 100},  {524, 101},  {525, 102},
    {541, 103},  {542, 104},  {543, 105},  {544, 106},  {545, 107},  {561, 108},  {562, 109},  {563, 110},  {564, 111},
    {565, 112},  {581, 113},  {582, 114},  {583, 115},  {584, 116},  {585, 117},  {601, 118},  {602, 119},  {603, 120},
    {604, 121},  {605, 122},  {621, 123},  {622, 124},  {623, 125},  {624, 126},  {625, 127},  {641, 128},  {642, 129},
    {643, 130},  {644, 131},  {645, 132},  {661, 133},  {662, 134},  {663, 135},  {664, 136},  {665, 137},  {681, 138},
    {682, 139},  {683, 140},  {684, 141},  {685, 142},  {701, 148},  {702, 149},  {703, 150},  {721, 151},  {722, 152},
    {741, 153},  {742, 154},  {761, 155},  {762, 156},  {781, 157},  {782, 158},  {801, 160},  {802, 161},  {821, 167},
    {822, 168},  {823, 169},  {824, 170},  {825, 171},  {841, 173},  {842, 173},  {843, 173},  {844, 174},  {845, 174},
    {1501, 175}, {1505, 176}, {1511, 177}, {1515, 178}, {1521, 179}, {1525, 180}, {1531, 181}, {1535, 182},
};

// A field that cannot be read counts as 0, so the comparisons in mailLogSeverity need no separate
// failure path.
std::uint16_t mailU16(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint16_t>(at).value_or(0);
}
}  // namespace

std::uint32_t mailActionTextId(std::uint32_t action) noexcept
{
    const std::uint32_t textId = codeText(kMailActionTexts, action);
    // A miss in the table is turned into 0, the value this function promises for a code without a
    // text.
    return textId == kNoText ? 0 : textId;
}

std::uint32_t mailStatusTextId(std::uint32_t status) noexcept
{
    // The low byte alone selects the status; the bits above it matter for status 4.
    switch (status & 0xFF)
    {
    case 1:
        return 0x1D02002E;
    case 2:
        return 0x1D02002F;
    case 3:
        return 0x1D020030;
    case 4:
        // Bit 0x100 is tested first and wins when both are set: 0x304 gives 0x1D020032, 0x204
        // gives 0x1D020033 and plain 4 gives 0x1D020031.
        if ((status & 0x100) != 0)
            return 0x1D020032;
        return (status & 0x200) != 0 ? 0x1D020033 : 0x1D020031;
    default:
        return 0x1D02002D;
    }
}

std::uint32_t mailSourceTextId(std::uint32_t source) noexcept
{
    const std::uint32_t textId = codeText(kMailSourceTexts, source);
    if (textId != kNoText)
        return textId;
    // Values outside the table are split by this one bit: 0x30 gives 0x1D02001A, 0x20 gives
    // 0x1D020019.
    return (source & 0x10) != 0 ? 0x1D02001A : 0x1D020019;
}

std::uint32_t mailDefenseTextId(std::uint32_t defense) noexcept
{
    for (const CodeText& row : kMailDefenseTexts)
    {
        // The first matching row ends the search, so 0x3 yields the text of 0x2 and not that of
        // 0x1.
        if ((defense & row.code) != 0)
            return row.textId;
    }
    return 0;
}

// The status outranks the verdict: with both at 2 the result is 0xA0000000, because the status is
// tested first. Here the full 16-bit status is compared, so 0x0102 does not count as 2.
std::uint32_t mailLogSeverity(const RecordView& record) noexcept
{
    const auto verdict = static_cast<std::int16_t>(mailU16(record, 8));
    const auto status = static_cast<std::int16_t>(mailU16(record, 10));
    if (status == 2 || status == 3)
        return 0xA0000000;
    // The word at 68 counts only if the 32-bit value at offset 0 is at least 74; for smaller
    // values it is ignored.
    const bool sectionWarning = record.read<std::uint32_t>(0).value_or(0) >= 74 && mailU16(record, 68) == 2;
    if (verdict == 2 || sectionWarning)
        return 0x40000000;
    return DetailTable::kOrdinarySeverity;
}

std::uint32_t reasonTextIdOfCode(std::uint32_t code) noexcept
{
    for (const ReasonRow& row : kReasonRows)
    {
        if (row.code == code)
            return kReasonTextBase + row.text;
    }
    // A miss cannot be reported as a small number, since code 0 is a listed reason whose offset is
    // 0.
    return 0xFFFFFFFF;
}

bool reasonText(std::uint32_t code, std::uint32_t lcid, std::u16string& text)
{
    text.clear();
    const std::uint32_t textId = reasonTextIdOfCode(code);
    if (textId == 0xFFFFFFFF)
    {
        // An unlisted code still succeeds: 100 becomes "Reason (100)". Should the formatting
        // itself fail, the text is empty and the answer is still true.
        text = formatWide(u"Reason (%u)", std::array{FormatArgument::of(code)}).value_or(u"");
        return true;
    }
    if (loadLocalizedText(textId, lcid, text) != reply::kSuccess)
        return false;
    // Taking the smaller size matters, since resize to the limit alone would pad a shorter text
    // with null characters.
    text.resize(std::min(text.size(), kReasonUnits));
    return true;
}

std::u16string dottedIpv4(std::uint32_t address)
{
    if (address == 0)
        return {};
    // Octets are taken from the top byte down: 0xC0A8010A becomes 192.168.1.10. An address held in
    // the opposite byte order must be swapped by the caller first.
    return formatWide(u"%u.%u.%u.%u",
                      std::array{FormatArgument::of(address >> 24), FormatArgument::of((address >> 16) & 0xFF),
                                 FormatArgument::of((address >> 8) & 0xFF), FormatArgument::of(address & 0xFF)})
        .value_or(u"");
}
}  // namespace resmod
