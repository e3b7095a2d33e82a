#include "resmod/renderers/RendererTexts.h"

#include <algorithm>
#include <cstring>

#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/CommonText.h"
#include "resmod/texts/MessageText.h"
#include "resmod/texts/ProductInfo.h"
#include "resmod/texts/SubstitutionTable.h"
#include "resmod/texts/TextContainer.h"
#include "resmod/texts/TextEncoding.h"

namespace resmod
{
std::uint32_t loadLocalizedText(std::uint32_t textId, std::uint32_t lcid, std::u16string& text)
{
    text.clear();
    TextContainer* container = textContainer();
    if (container == nullptr)
        return reply::kNotHandled;
    const std::uint32_t answer = container->getText(substituteTextId(textId), lcid, 1, text);
    if (answer != reply::kSuccess)
        text.clear();
    return answer;
}

std::u16string localizedTextOrEmpty(std::uint32_t textId, std::uint32_t lcid)
{
    std::u16string text;
    loadLocalizedText(textId, lcid, text);
    return text;
}

std::u16string messageTextOrEmpty(std::uint32_t textId, const std::optional<std::u16string>& arguments,
                                  std::uint32_t lcid)
{
    std::u16string text;
    if (loadLocalizedText(textId, lcid, text) != reply::kSuccess || !arguments)
        return text;
    TextContainer* container = textContainer();
    std::u16string expanded = text;
    if (container != nullptr && applyMessageArguments(*container, *arguments, lcid, expanded) == reply::kSuccess)
        return expanded;
    return text;
}

std::uint64_t titleCellCount(std::uint32_t titleTextId, std::uint64_t defaultCount)
{
    TextContainer* container = textContainer();
    return container == nullptr ? defaultCount : cellCountFromTitle(*container, titleTextId, defaultCount);
}

std::string fileUriToPath(std::string_view text, std::uint32_t osType)
{
    constexpr std::string_view kFileScheme = "file:///";
    if (text.substr(0, kFileScheme.size()) != kFileScheme)
        return std::string(text);
    if ((osType & 0xFF) == 4)
        return std::string(text.substr(kFileScheme.size() - 1));
    std::string path(text.substr(kFileScheme.size()));
    for (char& c : path)
    {
        if (c == '/')
            c = '\\';
    }
    return path;
}

std::u16string objectLocationText(std::string_view uri)
{
    std::string decoded(uri.size() + 1, '\0');
    decoded.resize(percentDecode(uri.data(), uri.size(), decoded.data(), decoded.size()));
    // A decoded NUL ends the text, as it would for any reader of it.
    decoded.resize(std::strlen(decoded.c_str()));
    return utf8ToWide(fileUriToPath(decoded, productInfo().osType));
}

std::u16string upperHexText(const std::uint8_t* bytes, std::size_t length)
{
    constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text;
    text.reserve(2 * length);
    for (std::size_t i = 0; i < length; ++i)
    {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0xF]);
    }
    return text;
}

std::u16string hostDateTimeText(std::uint64_t unixSeconds)
{
    constexpr std::uint32_t kFormatDate = 2013;
    constexpr std::uint32_t kFormatTime = 2014;
    constexpr std::size_t kUnits = 32;
    char16_t date[kUnits + 1] = {};
    if (callHost(kFormatDate, {unixSeconds, 0, slot(&date[0]), kUnits}) != reply::kSuccess)
        return {};
    // The host's text is cut at our buffer's end whatever it wrote.
    std::u16string text(date, std::find(date, date + kUnits, u'\0'));
    text.push_back(u' ');
    char16_t time[kUnits + 1] = {};
    if (callHost(kFormatTime, {unixSeconds, 0, slot(&time[0]), kUnits}) == reply::kSuccess)
        text.append(time, std::find(time, time + kUnits, u'\0'));
    return text;
}

bool readPropertyText(const PropertyList& list, std::uint32_t id, std::u16string& text)
{
    const auto value = list.find(id);
    if (!value || value->empty() || value->size() % 2 != 0 || (*value)[value->size() - 2] != 0 ||
        (*value)[value->size() - 1] != 0)
        return false;
    text.clear();
    for (std::size_t at = 0; at + 2 < value->size(); at += 2)
        text.push_back(static_cast<char16_t>((*value)[at] | ((*value)[at + 1] << 8)));
    return true;
}

std::uint32_t beginDetails(bool validRecord, const RecordView& record, std::uint8_t* out) noexcept
{
    std::memset(out, 0, 16);
    return validRecord && record.data != nullptr ? reply::kSuccess : reply::kInvalid;
}

std::uint32_t finishDetails(const DetailTable& table, std::uint8_t* out, std::uint64_t capacity,
                            std::uint64_t cellCount) noexcept
{
    constexpr std::uint32_t kTableFailed = 18004;
    const std::uint64_t needed = table.requiredSize();
    if (capacity < needed)
    {
        if (capacity <= 3)
            return reply::kMissingArgument;
        const auto size = static_cast<std::uint32_t>(needed);
        std::memcpy(out, &size, sizeof(size));
        return reply::kBufferTooSmall;
    }
    if (cellCount > table.width())
        return kTableFailed;
    return table.serialize(out, capacity, static_cast<std::uint32_t>(cellCount)) ? reply::kSuccess : kTableFailed;
}
std::u16string percentEncode(std::u16string_view text)
{
    constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string encoded;
    for (const char byte : wideToUtf8(text))
    {
        const auto value = static_cast<unsigned char>(byte);
        if ((value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z') || (value >= '0' && value <= '9') ||
            value == '-' || value == '.' || value == '_' || value == '~')
            encoded.push_back(static_cast<char16_t>(value));
        else
        {
            encoded.push_back(u'%');
            encoded.push_back(kDigits[value >> 4]);
            encoded.push_back(kDigits[value & 0xF]);
        }
    }
    return encoded;
}

std::optional<std::u16string> optionFileName(const RenderOption* options)
{
    // The option holds the address of the caller's NUL-ended path; it is read up to a bound.
    constexpr std::size_t kLongestPath = 32768;
    const std::uint64_t address = findRenderOption(options, 10).value_or(0);
    if (address == 0)
        return std::nullopt;
    const auto* path = reinterpret_cast<const char16_t*>(static_cast<std::uintptr_t>(address));
    std::u16string text;
    for (std::size_t i = 0; i < kLongestPath && path[i] != u'\0'; ++i)
        text.push_back(path[i]);
    if (text.empty())
        return std::nullopt;
    const std::size_t separator = text.find_last_of(u"/\\");
    return separator == std::u16string::npos ? text : text.substr(separator + 1);
}
std::u16string withoutMarkup(const std::u16string& text)
{
    std::u16string plain;
    bool inTag = false;
    for (const char16_t unit : text)
    {
        if (unit == u'<')
            inTag = true;
        else if (unit == u'>')
            inTag = false;
        else if (!inTag)
            plain.push_back(unit);
    }
    return plain;
}
}  // namespace resmod
