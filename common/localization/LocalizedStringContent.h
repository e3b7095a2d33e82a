#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "common/localization/ILocalizedStringContent.h"
#include "common/localization/LocalizedMessageText.h"
#include "common/localization/LocalizedString.h"

namespace utils
{

namespace localization_detail
{

// Formats a message text with its arguments. A translated text whose placeholders do not fit the
// arguments falls back to the English text, and a text that still does not fit is shown as it is,
// so that rendering never throws.
template <typename... Prepared>
std::string formatMessage(std::string_view text, std::string_view english, const Prepared&... arguments)
{
    if (text.empty())
        return {};
    try
    {
        return fmt::format(fmt::runtime(text), arguments...);
    }
    catch (const fmt::format_error&)
    {
    }
    if (!english.empty() && english != text)
    {
        try
        {
            return fmt::format(fmt::runtime(english), arguments...);
        }
        catch (const fmt::format_error&)
        {
        }
    }
    return std::string(text);
}

}  // namespace localization_detail

// A message id with its arguments (std::string, long long, unsigned long long or a nested
// LocalizedString, which is rendered in the same language as the outer message).
template <typename... Args>
class LocalizedStringContent : public ILocalizedStringContent
{
public:
    explicit LocalizedStringContent(std::int32_t messageId, Args... arguments)
        : m_messageId(messageId), m_arguments(std::move(arguments)...)
    {
    }

    std::int32_t messageId() const noexcept { return m_messageId; }
    const std::tuple<Args...>& arguments() const noexcept { return m_arguments; }

    std::string renderIn(std::int32_t language) const override
    {
        return format(utils::localizedMessageText(m_messageId, language),
                      [language](const auto& argument) { return prepare(argument, language); });
    }

    std::string render(const Localization::Language* language) const override
    {
        std::string_view text = language != nullptr ? utils::localizedMessageText(m_messageId, *language) : english();
        return format(text, [language](const auto& argument) { return prepareFor(argument, language); });
    }

    std::string render() const override
    {
        return format(english(), [](const auto& argument) { return prepareFor(argument, nullptr); });
    }

private:
    std::string_view english() const noexcept { return utils::localizedMessageText(m_messageId, Localization::EN_US); }

    template <typename Prepare>
    std::string format(std::string_view text, Prepare&& prepare) const
    {
        return std::apply(
            [&](const auto&... arguments) {
                return localization_detail::formatMessage(text, english(), prepare(arguments)...);
            },
            m_arguments);
    }

    template <typename T>
    static decltype(auto) prepare(const T& argument, std::int32_t language)
    {
        if constexpr (std::is_same_v<T, utils::LocalizedString>)
            return argument.renderIn(language);
        else
            return (argument);
    }

    template <typename T>
    static decltype(auto) prepareFor(const T& argument, const Localization::Language* language)
    {
        if constexpr (std::is_same_v<T, utils::LocalizedString>)
            return argument.render(language);
        else
            return (argument);
    }

    std::int32_t m_messageId;
    std::tuple<Args...> m_arguments;
};

// Appends a part with any of the argument lists above.
template <typename... Args>
void addLocalizedMessageWith(utils::LocalizedString& message, std::int32_t messageId, Args... arguments)
{
    message.append(std::make_shared<const LocalizedStringContent<Args...>>(messageId, std::move(arguments)...));
}

}  // namespace utils
