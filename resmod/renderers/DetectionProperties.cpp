#include "resmod/renderers/DetectionProperties.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "resmod/renderers/RendererTexts.h"

namespace resmod
{
namespace
{
constexpr std::uint32_t kScannerIdProperty = 0x00450BC3;
constexpr std::uint32_t kObjectNameProperty = 0x000E2781;
constexpr std::uint32_t kMailSenderProperty = 0x004E1B63;
constexpr std::uint32_t kMailRecipientsProperty = 0x004E1B64;
constexpr std::uint32_t kMailSubjectProperty = 0x004E1B65;
constexpr std::uint32_t kMailDateProperty = 0x004E1B66;

// Tokens of an object name: '>' ends one; '|' takes the unit after it into the token whatever it is.
class ObjectNameTokens
{
public:
    explicit ObjectNameTokens(std::u16string_view name) : m_name(name) {}

    // The next token and whether it ended at a '>' (false: the name ended).
    std::pair<std::u16string, bool> next()
    {
        std::u16string token;
        while (m_at < m_name.size())
        {
            const char16_t unit = m_name[m_at++];
            if (unit == u'>')
                return {token, true};
            if (unit == u'|')
            {
                if (m_at >= m_name.size())
                    break;
                token.push_back(m_name[m_at++]);
                continue;
            }
            token.push_back(unit);
        }
        m_at = m_name.size();
        return {token, false};
    }

private:
    std::u16string_view m_name;
    std::size_t m_at = 0;
};

std::uint32_t contextScannerId(const PropertyList& context)
{
    return propertyU32(context, kScannerIdProperty).value_or(0);
}
}  // namespace

std::optional<std::uint32_t> propertyU32(const PropertyList& list, std::uint32_t id) noexcept
{
    const auto value = list.find(id);
    if (!value || value->size() < 4)
        return std::nullopt;
    std::uint32_t word = 0;
    std::memcpy(&word, value->data(), sizeof(word));
    return word;
}

std::optional<std::uint64_t> propertyU64(const PropertyList& list, std::uint64_t id) noexcept
{
    const auto value = list.find(static_cast<std::uint32_t>(id));
    if (!value || value->size() < 8)
        return std::nullopt;
    std::uint64_t word = 0;
    std::memcpy(&word, value->data(), sizeof(word));
    return word;
}

std::optional<std::u16string> propertyWideText(const PropertyList& list, std::uint32_t id)
{
    const auto value = list.find(id);
    if (!value || value->size() < 2)
        return std::nullopt;
    std::u16string text;
    for (std::size_t at = 0; at + 1 < value->size(); at += 2)
    {
        const auto unit = static_cast<char16_t>((*value)[at] | ((*value)[at + 1] << 8));
        if (unit == 0)
            break;
        text.push_back(unit);
    }
    return text;
}

std::u16string propertyWideTextOrEmpty(const PropertyList& list, std::uint32_t id)
{
    return propertyWideText(list, id).value_or(std::u16string());
}

PropertyList nestedList(std::span<const std::uint8_t> value) noexcept
{
    return PropertyList{value.data(), value.size()};
}

std::u16string buildObjectUri(const PropertyList& element, const PropertyList& context)
{
    const std::uint32_t scannerId = contextScannerId(context);
    const std::uint32_t scannerClass = (scannerId >> 16) & 0xFF;
    const std::uint32_t pathStyle = (scannerId >> 24) & 0xF;
    const std::u16string name = propertyWideTextOrEmpty(element, kObjectNameProperty);
    ObjectNameTokens tokens(name);
    std::u16string uri;
    bool attachmentWritten = false;
    if (scannerClass == 2)
    {
        uri = u"mailto%3A?";
        bool parameter = false;
        constexpr std::pair<std::uint32_t, std::u16string_view> kParameters[] = {{kMailSenderProperty, u"from="},
                                                                                 {kMailRecipientsProperty, u"to="},
                                                                                 {kMailSubjectProperty, u"subject="},
                                                                                 {kMailDateProperty, u"date="}};
        for (const auto& [id, key] : kParameters)
        {
            const auto text = propertyWideText(context, id);
            if (!text)
                continue;
            if (parameter)
                uri += u"&";
            uri += std::u16string(key) + percentEncode(*text);
            parameter = true;
        }
        tokens.next();
        tokens.next();
        const auto [third, complete] = tokens.next();
        if (complete)
        {
            if (parameter)
                uri += u"&";
            uri += u"attachment=" + percentEncode(third);
            attachmentWritten = true;
        }
    }
    else if (scannerClass == 1)
    {
        std::u16string first = tokens.next().first;
        if (first.find(u"://") == std::u16string::npos)
        {
            uri += u"file%3A%2F%2F";
            const bool unixLike = (productInfo().osType & 0xFF) == 4;
            if (first.empty() || first.front() != u'/' || (pathStyle != 2 && !unixLike))
                uri += u"%2F";
        }
        if (pathStyle == 1)
            std::replace(first.begin(), first.end(), u'\\', u'/');
        uri += percentEncode(first);
    }
    else
        uri += percentEncode(tokens.next().first);

    // Members alternate with their container's kind: every second complete token names one.
    std::size_t index = 1;
    while (true)
    {
        const auto [token, complete] = tokens.next();
        if (!complete)
            break;
        if (index % 2 == 0)
            uri += u"%2F" + percentEncode(token);
        ++index;
    }
    if (!attachmentWritten && index > 1)
        uri = u"korvan.archive%3A" + uri;
    return uri;
}

MailFields mailFieldsOf(const PropertyList& element, const PropertyList& context)
{
    MailFields fields;
    if (((contextScannerId(context) >> 16) & 0xFF) != 2)
        return fields;
    fields.sender = propertyWideTextOrEmpty(context, kMailSenderProperty);
    fields.recipients = propertyWideTextOrEmpty(context, kMailRecipientsProperty);
    fields.subject = propertyWideTextOrEmpty(context, kMailSubjectProperty);
    const std::u16string name = propertyWideTextOrEmpty(element, kObjectNameProperty);
    ObjectNameTokens tokens(name);
    tokens.next();
    tokens.next();
    if (const auto [third, complete] = tokens.next(); complete)
        fields.attachment = third;
    return fields;
}
}  // namespace resmod
