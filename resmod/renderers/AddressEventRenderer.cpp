/*
 * Renders a record of at least 44 bytes as one row of eight cells, mixing texts stored in the
 * record with localized texts looked up by code. The category word selects which reason table
 * applies and whether the value cell is filled. isValidRecord has to pass first; after that, codes
 * without a table entry lead to an empty or numbered text and not to a failure.
 */
#include "resmod/renderers/AddressEventRenderer.h"

#include <array>

#include "resmod/renderers/MailLogTexts.h"
#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
// The last word read is at offset 40, so 40 + 4 = 44 bytes cover every fixed field.
constexpr std::uint64_t kAddressEventFixedPart = 44;
constexpr std::size_t kAddressEventCells = 8;

constexpr CodeText kAddressCategoryTexts[] = {{1, 0x2B020002}, {2, 0x2B020003}, {3, 0x2B020015}};
constexpr CodeText kAddressKindTexts[] = {{1, 0x2B020005}, {2, 0x2B020006}, {3, 0x2B020004}, {4, 0x2B020016}};
constexpr CodeText kFirstCategoryReasons[] = {{1, 0x2B020014}, {2, 0x2B020013}, {5, 0x2B02000F},
                                              {6, 0x2B020010}, {7, 0x2B020011}, {8, 0x2B020012}};
// Codes are not in numeric order, and two of them may share a text: 1 and 16 both map to
// 0x2B02000B.
constexpr CodeText kSecondCategoryReasons[] = {{0, 0x2B02000A},  {1, 0x2B02000B},  {16, 0x2B02000B}, {2, 0x2B02000C},
                                               {8, 0x2B020009},  {9, 0x2B020007},  {10, 0x2B020008}, {11, 0x2B02000E},
                                               {14, 0x2B020014}, {15, 0x2B020013}, {26, 0x2B02001A}};
constexpr CodeText kThirdCategoryReasons[] = {{5, 0x2B020017}, {8, 0x2B020018}};

std::uint32_t addressEventWord(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}

// A code without a table entry becomes an empty cell.
std::u16string textOf(std::uint32_t textId, std::uint32_t lcid)
{
    return textId == kNoText ? std::u16string() : localizedTextOrEmpty(textId, lcid);
}

// A text of the container used as a format with one number.
std::u16string numberedText(std::uint32_t textId, std::uint32_t number, std::uint32_t lcid)
{
    std::u16string format = localizedTextOrEmpty(textId, lcid);
    // A format of 64 or more units is dropped, which leaves the result to an empty format; the
    // finished text is cut to 255 units.
    if (format.size() >= 64)
        format.clear();
    std::u16string text = formatWide(format, std::array{FormatArgument::of(number)}).value_or(u"");
    text.resize(std::min<std::size_t>(text.size(), 255));
    return text;
}

// The same code means different things in different categories: 8 is found in all three tables
// with three different texts. An unlisted code gives an empty text in category 1, but categories 2
// and 3 put the number itself into a fallback text. Category 2 with code 3, for instance, formats
// text 0x2B02000D with 3.
std::u16string reasonWords(std::uint32_t category, std::uint32_t code, std::uint32_t lcid)
{
    switch (category)
    {
    case 1:
        return textOf(codeText(kFirstCategoryReasons, code), lcid);
    case 2: {
        const std::uint32_t textId = codeText(kSecondCategoryReasons, code);
        return textId == kNoText ? numberedText(0x2B02000D, code, lcid) : textOf(textId, lcid);
    }
    case 3: {
        const std::uint32_t textId = codeText(kThirdCategoryReasons, code);
        return textId == kNoText ? numberedText(0x2B020019, code, lcid) : textOf(textId, lcid);
    }
    default:
        return {};
    }
}
}  // namespace

bool AddressEventRenderer::isValidRecord(const RecordView& record) const
{
    if (record.data == nullptr || !record.hasFixedPart(kAddressEventFixedPart))
        return false;
    // These four words are offsets of optional texts, so a record without them is still valid; one
    // bad offset rejects the whole record.
    for (const std::uint64_t at : {28, 32, 36, 40})
    {
        if (!record.isOptionalString(addressEventWord(record, at)))
            return false;
    }
    return true;
}

std::uint32_t AddressEventRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                                const RenderOption*) const
{
    return loadLocalizedText(0x2B020001, lcid, text);
}

std::uint32_t AddressEventRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                                  std::uint8_t* out, std::uint64_t capacity, const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    const std::uint32_t category = addressEventWord(record, 4);
    // Two 16-bit fields share the word at 12: the value comes first, the kind follows at 14.
    const std::uint16_t value = record.read<std::uint16_t>(12).value_or(0);
    const std::uint16_t kind = record.read<std::uint16_t>(14).value_or(0);
    DetailTable table(0, kAddressEventCells);
    table.setCell(0, 0, record.string(addressEventWord(record, 36)));
    // A text stored at the offset in word 40 takes precedence. Otherwise the word at 16 is written
    // as four decimal bytes, the highest first: 0x01020304 becomes 1.2.3.4.
    table.setCell(
        0, 1,
        addressEventWord(record, 40) != 0
            ? record.string(addressEventWord(record, 40))
            : formatWide(u"%u.%u.%u.%u", std::array{FormatArgument::of(addressEventWord(record, 16) >> 24),
                                                    FormatArgument::of((addressEventWord(record, 16) >> 16) & 0xFF),
                                                    FormatArgument::of((addressEventWord(record, 16) >> 8) & 0xFF),
                                                    FormatArgument::of(addressEventWord(record, 16) & 0xFF)})
                  .value_or(u""));
    table.setCell(0, 2, record.string(addressEventWord(record, 28)));
    table.setCell(0, 3, record.string(addressEventWord(record, 32)));
    table.setCell(0, 4, textOf(codeText(kAddressCategoryTexts, category), lcid));
    table.setCell(0, 5, textOf(codeText(kAddressKindTexts, kind), lcid));
    table.setCell(0, 6, reasonWords(category, addressEventWord(record, 8), lcid));
    // Categories 2 and 3 leave this cell empty; all other categories, unlisted ones included, show
    // the 16-bit value.
    table.setCell(0, 7, category == 2 || category == 3 ? std::u16string() : numberedText(0x01020005, value, lcid));
    return finishDetails(table, out, capacity, kAddressEventCells);
}
}  // namespace resmod
