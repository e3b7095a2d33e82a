#include "resmod/renderers/ReasonList.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "resmod/renderers/MailLogTexts.h"
#include "resmod/texts/TextEncoding.h"
#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
constexpr std::size_t kMostReasonPlaceholders = 5;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The decimal number at `at` as strtol reads it (saturating), and the position after its digits.
std::uint32_t decimalAt(std::string_view text, std::size_t& at)
{
    std::uint64_t value = 0;
    while (at < text.size() && isDigit(text[at]))
    {
        value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
        if (value > 0x7FFFFFFF)
            value = 0x7FFFFFFF;
        ++at;
    }
    return static_cast<std::uint32_t>(value);
}
}  // namespace

std::optional<std::string_view> findKeyValue(std::string_view text, std::string_view key) noexcept
{
    if (text.empty() || key.empty() || key.size() > text.size())
        return std::nullopt;
    for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1))
    {
        const std::string_view rest = text.substr(at + key.size());
        if (rest.empty())
            return rest;
        if (rest.front() == '=')
        {
            const std::string_view value = rest.substr(1);
            return value.substr(0, value.find(';'));
        }
    }
    return std::nullopt;
}

std::size_t countTextPlaceholders(std::u16string_view textTemplate) noexcept
{
    enum class State
    {
        Normal,
        AfterPercent,
        Digits,
        AfterDollar,
    };
    State state = State::Normal;
    std::size_t count = 0;
    for (const char16_t unit : textTemplate)
    {
        switch (state)
        {
        case State::Normal:
            if (unit == u'%')
                state = State::AfterPercent;
            break;
        case State::AfterPercent:
            if (unit >= u'0' && unit <= u'9')
                state = State::Digits;
            else
            {
                count += unit == u's' ? 1 : 0;
                state = State::Normal;
            }
            break;
        case State::Digits:
            if (unit == u'$')
                state = State::AfterDollar;
            else if (unit < u'0' || unit > u'9')
                state = State::Normal;
            break;
        case State::AfterDollar:
            count += unit == u's' ? 1 : 0;
            state = State::Normal;
            break;
        }
    }
    return count;
}

bool ReasonList::parse(const char* text)
{
    m_reasons.clear();
    m_params.clear();
    if (text == nullptr)
        return false;
    std::string_view all(text);
    while (!all.empty() && (all.front() == ' ' || all.front() == '\t'))
        all.remove_prefix(1);
    const std::string_view codes = findKeyValue(all, "RN").value_or(std::string_view());
    std::string_view params = findKeyValue(all, "RNP").value_or(std::string_view());
    while (!params.empty())
    {
        const std::size_t comma = params.find(',');
        const std::string_view piece = params.substr(0, comma);
        if (!piece.empty())
            m_params.emplace_back(piece);
        if (comma == std::string_view::npos)
            break;
        params.remove_prefix(comma + 1);
    }

    enum class State
    {
        ExpectCode,
        InReason,
        ExpectIndex,
    };
    State state = State::ExpectCode;
    std::optional<Reason> current;
    std::size_t at = 0;
    while (at < codes.size())
    {
        const char c = codes[at];
        switch (state)
        {
        case State::ExpectCode:
            if (!isDigit(c))
                return false;
            current = Reason{decimalAt(codes, at), {}};
            state = State::InReason;
            continue;
        case State::InReason:
            if (c == ',')
            {
                m_reasons.push_back(std::move(*current));
                current.reset();
                state = State::ExpectCode;
            }
            else if (c == ':')
                state = State::ExpectIndex;
            ++at;
            continue;
        case State::ExpectIndex:
            if (!isDigit(c))
                return false;
            current->paramIndexes.push_back(decimalAt(codes, at));
            state = State::InReason;
            continue;
        }
    }
    if (current)
        m_reasons.push_back(std::move(*current));
    return true;
}

std::u16string ReasonList::parameter(const Reason& reason, std::size_t n) const
{
    if (n < reason.paramIndexes.size() && reason.paramIndexes[n] < m_params.size())
        return utf8ToWide(m_params[reason.paramIndexes[n]]);
    return u"N/A";
}

std::optional<std::u16string> ReasonList::formatText(std::size_t reasonIndex, std::u16string_view textTemplate,
                                                     std::size_t capacity) const
{
    if (reasonIndex >= m_reasons.size())
        return std::nullopt;
    const std::size_t count = countTextPlaceholders(textTemplate);
    if (count == 0 || count > kMostReasonPlaceholders)
        return std::nullopt;
    const Reason& reason = m_reasons[reasonIndex];
    std::array<std::u16string, kMostReasonPlaceholders> values;
    std::array<FormatArgument, kMostReasonPlaceholders> arguments;
    for (std::size_t i = 0; i < count; ++i)
    {
        values[i] = parameter(reason, i);
        arguments[i] = FormatArgument::of(std::u16string_view(values[i]));
    }
    // A template whose other conversions do not fit its texts is shown as it is.
    auto formatted = formatWide(textTemplate, std::span<const FormatArgument>(arguments.data(), count));
    if (!formatted)
        return std::nullopt;
    if (capacity == 0)
        formatted->clear();
    else
        formatted->resize(std::min(formatted->size(), capacity - 1));
    return formatted;
}

std::optional<std::u16string> ReasonList::lineText(std::size_t reasonIndex, std::uint32_t lcid,
                                                   std::size_t capacity) const
{
    if (reasonIndex >= m_reasons.size())
        return std::nullopt;
    std::u16string text;
    if (!reasonText(m_reasons[reasonIndex].code, lcid, text))
        return std::nullopt;
    if (auto formatted = formatText(reasonIndex, text, capacity))
        return formatted;
    return text;
}
}  // namespace resmod
