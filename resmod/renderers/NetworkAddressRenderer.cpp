/*
 * Validates records that hold an IPv4 address, two 16-bit values and several texts reached through
 * offsets, and shows them as one row of six cells. renderDetails passes the verdict of
 * isValidRecord to beginDetails and reads fields only after a success answer. It then fills a
 * DetailTable and leaves the output to finishDetails. Wording that is unavailable or too long
 * costs its own cell, not the whole row.
 */
#include "resmod/renderers/NetworkAddressRenderer.h"

#include <array>
#include <cstring>

#include "resmod/renderers/RendererTexts.h"
#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kAddressTitle = 0x01020001;
constexpr std::uint32_t kAddressCountFormat = 0x01020005;
// The fields read end at byte 52.
constexpr std::uint64_t kAddressFixedPart = 52;
constexpr std::size_t kAddressCells = 6;
// This limit and the next one do not shorten: a text above them is dropped whole and its cell
// stays empty.
constexpr std::size_t kCodeTextUnits = 255;
constexpr std::size_t kCountTextUnits = 63;

// The ids of codes 2 and 3 run opposite to the codes, so they cannot be derived by adding.
constexpr CodeText kAddressCodeTexts[] = {{1, 0x01020002}, {2, 0x01020004}, {3, 0x01020003}};

// The 0 fallback cannot hide a short record from renderDetails, as isValidRecord has by then
// required the fixed part that holds these words.
std::uint32_t addressWord(const RecordView& record, std::uint64_t at)
{
    return record.read<std::uint32_t>(at).value_or(0);
}
}  // namespace

bool NetworkAddressRenderer::isValidRecord(const RecordView& record) const
{
    // Must come first, because the memchr below reads the data directly.
    if (record.data == nullptr || !record.hasFixedPart(kAddressFixedPart))
        return false;
    // The text at this offset has no cell of its own, yet a record in which it does not end is
    // refused as a whole.
    const std::uint32_t narrow = addressWord(record, 48);
    // The 8-bit text is required to end inside the record even at offset 0, where it starts with the record.
    const bool narrowEnds =
        narrow == 0 ? std::memchr(record.data, 0, record.size) != nullptr : record.isOptionalNarrowString(narrow);
    return record.isOptionalString(addressWord(record, 32)) && record.isOptionalString(addressWord(record, 36)) &&
           record.isOptionalString(addressWord(record, 44)) && narrowEnds;
}

std::uint32_t NetworkAddressRenderer::renderDetails(const RecordView& record, std::uint32_t, std::uint32_t lcid,
                                                    std::uint8_t* out, std::uint64_t capacity,
                                                    const RenderOption*) const
{
    if (const std::uint32_t answer = beginDetails(isValidRecord(record), record, out); answer != reply::kSuccess)
        return answer;
    const std::uint32_t address = addressWord(record, 16);
    // The top byte is the first octet: 0x0A000001 is shown as 10.0.0.1.
    const std::array<FormatArgument, 4> octets{
        FormatArgument::of(address >> 24), FormatArgument::of((address >> 16) & 0xFF),
        FormatArgument::of((address >> 8) & 0xFF), FormatArgument::of(address & 0xFF)};
    const auto code = record.read<std::uint16_t>(12).value_or(0);
    const std::uint32_t codeTextId = codeText(kAddressCodeTexts, code);
    // A code outside the table gives an empty cell and is no reason to fail.
    std::u16string codeCell = codeTextId == kNoText ? std::u16string() : localizedTextOrEmpty(codeTextId, lcid);
    if (codeCell.size() > kCodeTextUnits)
        codeCell.clear();
    // The count's wording is container data: our formatter applies it to its one number, or the cell stays empty.
    std::u16string countCell;
    if (std::u16string format = localizedTextOrEmpty(kAddressCountFormat, lcid); !format.empty())
    {
        const auto number = std::uint32_t{record.read<std::uint16_t>(8).value_or(0)};
        countCell = formatWide(format, std::array{FormatArgument::of(number)}).value_or(u"");
        if (countCell.size() > kCountTextUnits)
            countCell.clear();
    }
    DetailTable table(0, kAddressCells);
    // The cells do not follow the order of the fields in the record: the text at 44 comes first,
    // ahead of the address at 16.
    table.setCell(0, 0, record.string(addressWord(record, 44)));
    table.setCell(0, 1, formatWide(u"%u.%u.%u.%u", octets).value_or(u""));
    table.setCell(0, 2, record.string(addressWord(record, 32)));
    table.setCell(0, 3, record.string(addressWord(record, 36)));
    table.setCell(0, 4, codeCell);
    table.setCell(0, 5, countCell);
    return finishDetails(table, out, capacity, kAddressCells);
}

// The title is the same for each form, so the form is ignored.
std::uint32_t NetworkAddressRenderer::getTypeText(std::uint32_t, std::uint32_t lcid, std::u16string& text,
                                                  const RenderOption*) const
{
    return loadLocalizedText(kAddressTitle, lcid, text);
}
}  // namespace resmod
