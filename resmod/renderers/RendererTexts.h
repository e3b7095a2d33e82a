#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "resmod/renderers/DetailTable.h"
#include "resmod/renderers/RecordRenderer.h"
#include "resmod/renderers/RecordView.h"
#include "resmod/texts/ProductInfo.h"

// What the record renderers share: their texts from the module's container, and the common ending of a detail
// table request.
namespace resmod
{
// The text of an id (as the module's product words it) in a language, with its reply code.
std::uint32_t loadLocalizedText(std::uint32_t textId, std::uint32_t lcid, std::u16string& text);
// The same text, or the empty text when it cannot be fetched.
std::u16string localizedTextOrEmpty(std::uint32_t textId, std::uint32_t lcid);
// A message text with its named arguments applied; whatever could be built when a part cannot be fetched.
std::u16string messageTextOrEmpty(std::uint32_t textId, const std::optional<std::u16string>& arguments,
                                  std::uint32_t lcid);
// The cell count a title text announces in the current language, or the default.
std::uint64_t titleCellCount(std::uint32_t titleTextId, std::uint64_t defaultCount);

// A location as the product shows it: "file:///" URIs become paths of the host's kind (Unix-like hosts keep the
// leading '/', others take '\\' separators); any other text is left as it is.
std::string fileUriToPath(std::string_view text, std::uint32_t osType);
// A record's percent-encoded UTF-8 object URI as the location shown to a reader.
std::u16string objectLocationText(std::string_view uri);
// Two upper-case hexadecimal digits a byte, in order.
std::u16string upperHexText(const std::uint8_t* bytes, std::size_t length);
// The host's local date, a blank and its local time of a Unix time; the date and a blank when only the time
// cannot be had; empty without the date.
std::u16string hostDateTimeText(std::uint64_t unixSeconds);

// The text of a property list's first item with the id, when its value is a NUL-ended UTF-16 text (an even,
// non-zero size whose last unit is 0); `text` is left alone otherwise.
bool readPropertyText(const PropertyList& list, std::uint32_t id, std::u16string& text);

// Clears the first 16 output bytes; 7011 for a record that fails its layout check, else 0.
std::uint32_t beginDetails(bool validRecord, const RecordView& record, std::uint8_t* out) noexcept;
// Reports the needed size or writes the table: 0, 18002 (size stored), 7010 or 18004.
std::uint32_t finishDetails(const DetailTable& table, std::uint8_t* out, std::uint64_t capacity,
                            std::uint64_t cellCount) noexcept;

// A text without its markup: every span from '<' up to and including the next '>' is dropped, as is a '>' outside
// one; a '<' without its '>' drops the rest.
std::u16string withoutMarkup(const std::u16string& text);
// The UTF-8 bytes of a text with every byte but A-Z, a-z, 0-9, '-', '.', '_' and '~' written as %XX.
std::u16string percentEncode(std::u16string_view text);
// The file name of the path that option 10 points at (the part after its last '/' or '\'); none without the
// option or for an empty path.
std::optional<std::u16string> optionFileName(const RenderOption* options);

// The first text id of a code table of {code, text id} rows; 0xFFFFFFFF, which names no text, for a code not there.
struct CodeText
{
    std::uint32_t code;
    std::uint32_t textId;
};
constexpr std::uint32_t kNoText = 0xFFFFFFFF;
template <std::size_t N>
constexpr std::uint32_t codeText(const CodeText (&table)[N], std::uint32_t code) noexcept
{
    for (const CodeText& row : table)
    {
        if (row.code == code)
            return row.textId;
    }
    return kNoText;
}
}  // namespace resmod
