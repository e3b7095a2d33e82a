#include "resmod/texts/MessageText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "resmod/runtime/ModuleRuntime.h"
#include "resmod/texts/ParameterString.h"
#include "resmod/texts/SubstitutionTable.h"
#include "resmod/texts/TextContainer.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
constexpr std::size_t kLongestForm = 255;

std::optional<std::uint64_t> parseDecimal(std::u16string_view text) noexcept
{
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char16_t unit : text)
    {
        if (unit < u'0' || unit > u'9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(unit - u'0');
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return value;
}

std::u16string_view pluralForm(std::u16string_view text, std::uint64_t count) noexcept
{
    const auto first = text.find(u'|');
    const auto second = first == std::u16string_view::npos ? first : text.find(u'|', first + 1);
    if (count == 1)
        return first == std::u16string_view::npos ? text : text.substr(0, first);
    if (count >= 2 && count <= 4)
    {
        if (first == std::u16string_view::npos)
            return text;
        return second == std::u16string_view::npos ? text.substr(first + 1)
                                                   : text.substr(first + 1, second - first - 1);
    }
    if (second != std::u16string_view::npos)
        return text.substr(second + 1);
    return first != std::u16string_view::npos ? text.substr(first + 1) : text;
}
}  // namespace

std::uint32_t applyMessageArguments(TextContainer& container, std::u16string_view arguments, std::uint32_t lcid,
                                    std::u16string& text)
{
    std::vector<std::u16string> entries = splitParameterString(arguments);
    for (std::u16string& entry : entries)
    {
        if (entry.empty() || entry[0] != u'#')
            continue;
        const auto equals = entry.find(u'=');
        if (equals == std::u16string::npos)
            return reply::kUndecodable;
        std::u16string prefix = entry.substr(0, equals + 1);
        prefix[0] = u'$';
        const std::u16string_view rest = std::u16string_view(entry).substr(equals + 1);
        const auto comma = rest.find(u',');
        const auto textId = parseDecimal(rest.substr(0, comma));
        if (!textId)
            return reply::kUndecodable;
        std::u16string value;
        if (const std::uint32_t answer =
                container.getText(substituteTextId(static_cast<std::uint32_t>(*textId)), lcid, 1, value);
            answer != reply::kSuccess)
            return answer;
        if (comma != std::u16string_view::npos)
        {
            const auto count = parseDecimal(rest.substr(comma + 1));
            if (!count)
                return reply::kUndecodable;
            std::u16string form(pluralForm(value, *count).substr(0, kLongestForm));
            if (*count == 0)
                value.clear();
            else if (form.empty())
                value = formatWide(u"%u", std::array{FormatArgument::of(static_cast<std::uint32_t>(*count))})
                            .value_or(std::u16string());
            else
            {
                // The plural form is container data: our formatter applies it with its one number, or fails.
                auto formatted = formatWide(form, std::array{FormatArgument::of(static_cast<std::uint32_t>(*count))});
                if (!formatted)
                    return reply::kUndecodable;
                value = formatted->substr(0, kLongestForm);
            }
        }
        entry = prefix + value;
    }
    text = expandPlaceholders(text, entries);
    return reply::kSuccess;
}

std::uint32_t renderMessageText(TextContainer& container, const std::uint8_t* record, std::uint32_t lcid,
                                std::u16string& out)
{
    std::uint32_t size = 0;
    std::uint32_t textId = 0;
    std::uint32_t argumentOffset = 0;
    std::memcpy(&size, record + 4, sizeof(size));
    std::memcpy(&textId, record + 8, sizeof(textId));
    std::memcpy(&argumentOffset, record + 12, sizeof(argumentOffset));
    // The record states its own size: its parameter string must start behind the fixed part and end with a NUL
    // inside it, so nothing past the caller's record is read.
    if (size < kMessageRecordFixedPart)
        return reply::kInvalid;
    std::u16string arguments;
    if (argumentOffset != 0)
    {
        if (argumentOffset < kMessageRecordFixedPart || argumentOffset >= size)
            return reply::kInvalid;
        const std::uint8_t* at = record + argumentOffset;
        const std::size_t units = std::min<std::size_t>((size - argumentOffset) / 2, kMaxMessageArgumentUnits);
        bool ended = false;
        for (std::size_t i = 0; i < units; ++i)
        {
            const auto unit = static_cast<char16_t>(at[2 * i] | (at[2 * i + 1] << 8));
            if (unit == 0)
            {
                ended = true;
                break;
            }
            arguments.push_back(unit);
        }
        if (!ended)
            return reply::kInvalid;
    }
    if (const std::uint32_t answer = container.getText(substituteTextId(textId), lcid, 1, out);
        answer != reply::kSuccess)
        return answer;
    if (argumentOffset == 0)
        return reply::kSuccess;
    return applyMessageArguments(container, arguments, lcid, out);
}

std::uint64_t cellCountFromTitle(TextContainer& container, std::uint32_t titleTextId, std::uint64_t defaultCount)
{
    std::u16string title;
    if (container.getText(substituteTextId(titleTextId), 0, 1, title) != reply::kSuccess || title.empty())
        return defaultCount;
    return static_cast<std::uint64_t>(std::count(title.begin(), title.end(), u','));
}
}  // namespace resmod
