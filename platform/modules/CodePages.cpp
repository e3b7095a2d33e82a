#include "platform/modules/CodePages.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <mutex>
#include <strings.h>
#include <vector>

namespace korvan_modules_framework
{
namespace
{
struct CodePageRow
{
    std::uint32_t codePage;
    const char* names[3];
};

// Row numbers are what modules pass; the order never changes.
constexpr CodePageRow kRows[kCodePageRowCount] = {
    {37, "IBM037", "IBM037", "CP037"},
    {437, "IBM437", "IBM437", "CP437"},
    {500, "IBM500", "IBM500", "CP500"},
    {708, "ASMO-708", "ASMO-708", "ASMO-708"},
    {720, "", "DOS-720", ""},
    {737, "", "ibm737", "CP737"},
    {775, "IBM775", "ibm775", "CP775"},
    {850, "IBM850", "ibm850", "CP850"},
    {852, "IBM852", "ibm852", "CP852"},
    {855, "IBM855", "IBM855", "CP855"},
    {857, "IBM857", "ibm857", "CP857"},
    {858, "IBM00858", "IBM00858", "CP858"},
    {860, "IBM860", "IBM860", "CP860"},
    {861, "IBM861", "ibm861", "CP861"},
    {862, "IBM862", "DOS-862", "CP862"},
    {863, "IBM863", "IBM863", "CP863"},
    {864, "IBM864", "IBM864", "CP864"},
    {865, "IBM865", "IBM865", "CP865"},
    {866, "IBM866", "cp866", "CP866"},
    {869, "IBM869", "ibm869", "CP869"},
    {870, "IBM870", "IBM870", "CP870"},
    {874, "windows-874", "windows-874", "WINDOWS-874"},
    {874, "TIS-620", "windows-874", "ISO-8859-11"},
    {875, "", "cp875", "CP875"},
    {932, "Shift_JIS", "shift_jis", "SHIFT-JIS"},
    {936, "GB2312", "gb2312", "GB18030"},
    {949, "KS_C_5601-1987", "ks_c_5601-1987", "EUC-KR"},
    {950, "Big5", "big5", "BIG5"},
    {1026, "IBM1026", "IBM1026", "CP1026"},
    {1047, "IBM1047", "IBM01047", "CP1047"},
    {1140, "IBM01140", "IBM01140", "CP1140"},
    {1141, "IBM01141", "IBM01141", "CP1141"},
    {1142, "IBM01142", "IBM01142", "CP1142"},
    {1143, "IBM01143", "IBM01143", "CP1143"},
    {1144, "IBM01144", "IBM01144", "CP1144"},
    {1145, "IBM01145", "IBM01145", "CP1145"},
    {1146, "IBM01146", "IBM01146", "CP1146"},
    {1147, "IBM01147", "IBM01147", "CP1147"},
    {1148, "IBM01148", "IBM01148", "CP1148"},
    {1149, "IBM01149", "IBM01149", "CP1149"},
    {1250, "windows-1250", "windows-1250", "CP1250"},
    {1251, "windows-1251", "windows-1251", "CP1251"},
    {1252, "windows-1252", "windows-1252", "CP1252"},
    {1253, "windows-1253", "windows-1253", "CP1253"},
    {1254, "windows-1254", "windows-1254", "CP1254"},
    {1255, "windows-1255", "windows-1255", "CP1255"},
    {1256, "windows-1256", "windows-1256", "CP1256"},
    {1257, "windows-1257", "windows-1257", "CP1257"},
    {1258, "windows-1258", "windows-1258", "CP1258"},
    {1361, "", "Johab", "JOHAB"},
    {10000, "macintosh", "macintosh", "MACINTOSH"},
    {10001, "", "x-mac-japanese", ""},
    {10002, "", "x-mac-chinesetrad", ""},
    {10003, "", "x-mac-korean", ""},
    {10004, "", "x-mac-arabic", ""},
    {10005, "", "x-mac-hebrew", ""},
    {10006, "", "x-mac-greek", ""},
    {10007, "", "x-mac-cyrillic", "MS-MAC-CYRILLIC"},
    {10008, "", "x-mac-chinesesimp", ""},
    {10010, "", "x-mac-romanian", ""},
    {10017, "", "x-mac-ukrainian", ""},
    {10021, "", "x-mac-thai", ""},
    {10029, "", "x-mac-ce", ""},
    {10079, "", "x-mac-icelandic", ""},
    {10081, "", "x-mac-turkish", ""},
    {10082, "", "x-mac-croatian", ""},
    {20000, "", "x-Chinese_CNS", ""},
    {20001, "", "x-cp20001", ""},
    {20002, "", "x_Chinese-Eten", ""},
    {20003, "", "x-cp20003", ""},
    {20004, "", "x-cp20004", ""},
    {20005, "", "x-cp20005", ""},
    {20105, "", "x-IA5", ""},
    {20106, "", "x-IA5-German", ""},
    {20107, "", "x-IA5-Swedish", ""},
    {20108, "", "x-IA5-Norwegian", ""},
    {20127, "US-ASCII", "us-ascii", "US-ASCII"},
    {20261, "T.61-8bit", "x-cp20261", "T.61"},
    {20269, "", "x-cp20269", ""},
    {20273, "IBM273", "IBM273", "CP273"},
    {20277, "IBM277", "IBM277", "IBM277"},
    {20278, "IBM278", "IBM278", "CP278"},
    {20280, "IBM280", "IBM280", "CP280"},
    {20284, "IBM284", "IBM284", "CP284"},
    {20285, "IBM285", "IBM285", "CP285"},
    {20290, "IBM290", "IBM290", "CP290"},
    {20297, "IBM297", "IBM297", "CP297"},
    {20420, "IBM420", "IBM420", "CP420"},
    {20423, "IBM423", "IBM423", "CP423"},
    {20424, "IBM424", "IBM424", "CP424"},
    {20833, "", "x-EBCDIC-KoreanExtended", ""},
    {20838, "IBM-Thai", "IBM-Thai", ""},
    {20866, "KOI8-R", "koi8-r", "KOI8-R"},
    {20871, "IBM871", "IBM871", "CP871"},
    {20880, "IBM880", "IBM880", "CP880"},
    {20905, "IBM905", "IBM905", "CP905"},
    {20924, "IBM00924", "IBM00924", ""},
    {20932, "EUC-JP", "EUC-JP", "EUC-JP"},
    {20936, "GBK", "windows-936", "GBK"},
    {20936, "GB_2312-80", "x-cp20936", "WINDOWS-936"},
    {20949, "", "x-cp20949", ""},
    {21025, "", "cp1025", "CP1025"},
    {21866, "KOI8-U", "koi8-u", "KOI8-U"},
    {28591, "ISO-8859-1", "iso-8859-1", "ISO-8859-1"},
    {28592, "ISO-8859-2", "iso-8859-2", "ISO-8859-2"},
    {28593, "ISO-8859-3", "iso-8859-3", "ISO-8859-3"},
    {28594, "ISO-8859-4", "iso-8859-4", "ISO-8859-4"},
    {28595, "ISO-8859-5", "iso-8859-5", "ISO-8859-5"},
    {28596, "ISO-8859-6", "iso-8859-6", "ISO-8859-6"},
    {28597, "ISO-8859-7", "iso-8859-7", "ISO-8859-7"},
    {28598, "ISO-8859-8", "iso-8859-8", "ISO-8859-8"},
    {28599, "ISO-8859-9", "iso-8859-9", "ISO-8859-9"},
    {28603, "ISO-8859-13", "iso-8859-13", "ISO-8859-13"},
    {28605, "ISO-8859-15", "iso-8859-15", "ISO-8859-15"},
    {29001, "", "x-Europa", ""},
    {38598, "ISO-8859-8-I", "iso-8859-8-i", ""},
    {50220, "ISO-2022-JP", "iso-2022-jp", "ISO-2022-JP"},
    {50221, "csISO2022JP", "csISO2022JP", "CSISO2022JP"},
    {50222, "", "_iso-2022-jp$SIO", ""},
    {50225, "ISO-2022-KR", "iso-2022-kr", "ISO-2022-KR"},
    {50227, "", "x-cp50227", ""},
    {51932, "", "x-euc-jp", "EUC-JP-MS"},
    {51936, "", "EUC-CN", "EUC-CN"},
    {51949, "EUC-KR", "euc-kr", "EUC-KR"},
    {52936, "HZ-GB-2312", "hz-gb-2312", ""},
    {54936, "GB18030", "GB18030", "GB18030"},
    {57002, "", "x-iscii-de", ""},
    {57003, "", "x-iscii-be", ""},
    {57004, "", "x-iscii-ta", ""},
    {57005, "", "x-iscii-te", ""},
    {57006, "", "x-iscii-as", ""},
    {57007, "", "x-iscii-or", ""},
    {57008, "", "x-iscii-ka", ""},
    {57009, "", "x-iscii-ma", ""},
    {57010, "", "x-iscii-gu", ""},
    {57011, "", "x-iscii-pa", ""},
    {65000, "UTF-7", "utf-7", "UTF-7"},
    {65001, "UTF-8", "utf-8", "UTF-8"},
};

const char* utf16Name()
{
    return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

bool converterExists(const std::string& name)
{
    const iconv_t toWide = ::iconv_open(utf16Name(), name.c_str());
    if (toWide == reinterpret_cast<iconv_t>(-1))
        return false;
    ::iconv_close(toWide);
    return true;
}

// The system converter's name for a row: the row's own names first, then the usual spellings of its number.
std::string findConverterName(std::uint32_t row)
{
    const CodePageRow& entry = kRows[row];
    if (entry.codePage == 65001)
        return "UTF-8";
    if (entry.codePage == 65000)
        return "UTF-7";
    if (entry.codePage == 20127)
        return "ASCII";
    std::vector<std::string> candidates;
    for (const char* name : entry.names)
    {
        if (name[0] != '\0')
            candidates.emplace_back(name);
    }
    const std::string number = std::to_string(entry.codePage);
    candidates.push_back("CP" + number);
    candidates.push_back("IBM" + number);
    candidates.push_back("WINDOWS-" + number);
    for (const auto& candidate : candidates)
    {
        if (converterExists(candidate))
            return candidate;
    }
    return {};
}

const std::string& converterName(std::uint32_t row)
{
    static std::array<std::string, kCodePageRowCount> names;
    static std::once_flag once;
    std::call_once(once, [] {
        for (std::uint32_t index = 0; index < kCodePageRowCount; ++index)
            names[index] = findConverterName(index);
    });
    return names[row];
}

class Converter
{
public:
    Converter(const char* to, const char* from) : m_handle(::iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            ::iconv_close(m_handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool valid() const noexcept { return m_handle != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const noexcept { return m_handle; }

private:
    iconv_t m_handle;
};
}  // namespace

std::optional<std::uint32_t> rowOfCodePage(std::uint32_t codePage)
{
    for (std::uint32_t row = 0; row < kCodePageRowCount; ++row)
    {
        if (kRows[row].codePage == codePage)
            return row;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> rowOfCodePageName(std::string_view name)
{
    for (std::uint32_t row = 0; row < kCodePageRowCount; ++row)
    {
        for (const char* candidate : kRows[row].names)
        {
            if (candidate[0] != '\0' && name.size() == std::char_traits<char>::length(candidate) &&
                ::strncasecmp(candidate, name.data(), name.size()) == 0)
                return row;
        }
    }
    return std::nullopt;
}

std::uint32_t codePageOfRow(std::uint32_t row)
{
    return row < kCodePageRowCount ? kRows[row].codePage : 0;
}

CodePageResult<std::u16string> decodeCodePage(std::uint32_t row, std::string_view text)
{
    if (row >= kCodePageRowCount || converterName(row).empty())
        return {CodePageError::UnknownCodePage, {}};
    Converter converter(utf16Name(), converterName(row).c_str());
    if (!converter.valid())
        return {CodePageError::UnknownCodePage, {}};
    std::u16string out(text.size() * 2 + 8, u'\0');
    char* input = const_cast<char*>(text.data());
    std::size_t inputLeft = text.size();
    char* output = reinterpret_cast<char*>(out.data());
    std::size_t outputLeft = out.size() * sizeof(char16_t);
    if (::iconv(converter.handle(), &input, &inputLeft, &output, &outputLeft) == static_cast<std::size_t>(-1) ||
        ::iconv(converter.handle(), nullptr, nullptr, &output, &outputLeft) == static_cast<std::size_t>(-1))
        return {CodePageError::NoMapping, {}};
    out.resize(out.size() - outputLeft / sizeof(char16_t));
    return {CodePageError::None, std::move(out)};
}

CodePageResult<std::string> encodeCodePage(std::uint32_t row, std::u16string_view text, bool useDefaultCharacter)
{
    if (row >= kCodePageRowCount || converterName(row).empty())
        return {CodePageError::UnknownCodePage, {}};
    const std::string& name = converterName(row);
    Converter converter(name.c_str(), utf16Name());
    if (!converter.valid())
        return {CodePageError::UnknownCodePage, {}};
    // UTF-7 and UTF-8 map every character: a default character never applies to them.
    const bool substitute = useDefaultCharacter && name != "UTF-8" && name != "UTF-7";
    std::string out;
    char buffer[256];
    char* input = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
    std::size_t inputLeft = text.size() * sizeof(char16_t);
    while (inputLeft > 0)
    {
        char* output = buffer;
        std::size_t outputLeft = sizeof(buffer);
        const std::size_t done = ::iconv(converter.handle(), &input, &inputLeft, &output, &outputLeft);
        out.append(buffer, sizeof(buffer) - outputLeft);
        if (done != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        if (errno != EILSEQ || !substitute)
            return {CodePageError::NoMapping, {}};
        // Skips the unmappable character (two units for a surrogate pair) and writes "?" in its place.
        const char16_t unit = *reinterpret_cast<const char16_t*>(input);
        const std::size_t skip = (unit >= 0xD800 && unit <= 0xDBFF && inputLeft >= 4) ? 4 : 2;
        input += skip;
        inputLeft -= std::min(skip, inputLeft);
        const auto question = encodeCodePage(row, u"?", false);
        out += question.error == CodePageError::None ? question.value : std::string("?");
    }
    char* output = buffer;
    std::size_t outputLeft = sizeof(buffer);
    ::iconv(converter.handle(), nullptr, nullptr, &output, &outputLeft);
    out.append(buffer, sizeof(buffer) - outputLeft);
    return {CodePageError::None, std::move(out)};
}

}  // namespace korvan_modules_framework
