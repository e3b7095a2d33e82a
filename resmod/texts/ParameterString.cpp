#include "resmod/texts/ParameterString.h"

#include <array>

#include "resmod/texts/WideFormatter.h"

namespace resmod
{
namespace
{
constexpr char16_t kEscape = u'\\';
constexpr char16_t kSeparator = u'|';

std::u16string entryText(char16_t kind, std::u16string_view name, std::u16string_view value)
{
    const char16_t kindText[2] = {kind, u'\0'};
    const std::array arguments{FormatArgument::of(std::u16string_view(kindText, 1)), FormatArgument::of(name),
                               FormatArgument::of(value)};
    // The format and its arguments match by construction.
    return formatWide(u"%s{%s}=%s", arguments).value_or(std::u16string());
}

std::u16string_view untilNul(std::u16string_view text) noexcept
{
    const auto end = text.find(u'\0');
    return end == std::u16string_view::npos ? text : text.substr(0, end);
}
}  // namespace

void ParameterList::addTextIdEntry(std::u16string_view name, std::uint32_t textId)
{
    const std::array arguments{FormatArgument::of(textId)};
    m_entries.push_back(entryText(u'#', name, formatWide(u"%u", arguments).value_or(std::u16string())));
}

void ParameterList::addTextEntry(std::u16string_view name, std::u16string_view text)
{
    m_entries.push_back(entryText(u'$', name, text));
}

std::optional<std::u16string> ParameterList::joinedText() const
{
    if (m_entries.empty())
        return std::nullopt;
    return joinEscaped(m_entries);
}

std::u16string joinEscaped(const std::vector<std::u16string>& entries)
{
    std::u16string out;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        if (i > 0)
            out.push_back(kSeparator);
        for (const char16_t unit : untilNul(entries[i]))
        {
            if (unit == kEscape || unit == kSeparator)
                out.push_back(kEscape);
            out.push_back(unit);
        }
    }
    return out;
}

std::u16string unescapeEntry(std::u16string_view entry)
{
    std::u16string out;
    bool escaped = false;
    for (const char16_t unit : untilNul(entry))
    {
        if (!escaped && unit == kEscape)
        {
            escaped = true;
            continue;
        }
        escaped = false;
        out.push_back(unit);
    }
    return out;
}

std::vector<std::u16string> splitParameterString(std::u16string_view text)
{
    text = untilNul(text);
    std::vector<std::u16string> entries;
    std::size_t start = 0;
    std::size_t search = 0;
    for (;;)
    {
        const std::size_t separator = text.find(kSeparator, search);
        if (separator == std::u16string_view::npos)
            break;
        // An odd number of backslashes right before the bar escapes it.
        std::size_t backslashes = 0;
        while (separator - backslashes > start && text[separator - backslashes - 1] == kEscape)
            ++backslashes;
        if (backslashes % 2 == 1)
        {
            search = separator + 1;
            continue;
        }
        entries.push_back(unescapeEntry(text.substr(start, separator - start)));
        start = search = separator + 1;
    }
    entries.push_back(unescapeEntry(text.substr(start)));
    return entries;
}

std::u16string expandPlaceholders(std::u16string_view templateText, const std::vector<std::u16string>& entries)
{
    templateText = untilNul(templateText);
    std::u16string out;
    std::size_t at = 0;
    for (;;)
    {
        const std::size_t open = templateText.find(u"${", at);
        if (open == std::u16string_view::npos)
            break;
        const std::size_t close = templateText.find(u'}', open);
        if (close == std::u16string_view::npos)
            break;
        out.append(templateText.substr(at, open - at));
        const std::u16string_view placeholder = templateText.substr(open, close + 1 - open);
        for (const std::u16string& entry : entries)
        {
            if (entry.size() > placeholder.size() && std::u16string_view(entry).starts_with(placeholder) &&
                entry[placeholder.size()] == u'=')
            {
                out.append(std::u16string_view(entry).substr(placeholder.size() + 1));
                break;
            }
        }
        at = close + 1;
    }
    out.append(templateText.substr(at));
    return out;
}

std::optional<std::u16string> expandTemplate(const char16_t* templateText, const char16_t* parameterString)
{
    if (templateText == nullptr || parameterString == nullptr)
        return std::nullopt;
    return expandPlaceholders(templateText, splitParameterString(parameterString));
}
}  // namespace resmod
