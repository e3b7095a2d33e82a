/*
 * Turns action names into flags and works out a rule's final action mask. Name parsing for both
 * text widths shares one set of templates, which trim the text and compare it with the shared name
 * list. The mask functions are plain bit arithmetic, with the per-rule choice taking precedence
 * over the server's configuration.
 */
#include "rules/model/RuleActions.h"

#include <cwctype>

namespace rules
{
namespace
{

bool isSpace(char16_t c) noexcept
{
    return std::iswspace(static_cast<wint_t>(c)) != 0;
}

// Bytes of UTF-8 text: only ASCII white space, never a byte of a longer sequence.
bool isSpace(char c) noexcept
{
    // The range from tab to carriage return covers codes 9 to 13, line feed included.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

template <typename Char>
std::basic_string_view<Char> trimmed(std::basic_string_view<Char> text) noexcept
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The names are ASCII, so only ASCII letters need folding; any other unit never matches.
template <typename Char>
bool equalsName(std::basic_string_view<Char> text, std::string_view name) noexcept
{
    if (text.size() != name.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
    {
        // Going through the unsigned type keeps a byte above 127 from being sign-extended where
        // char is signed.
        auto c = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(text[i]));
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(name[i]));
        if (n >= 'A' && n <= 'Z')
            n += 'a' - 'A';
        if (c != n)
            return false;
    }
    return true;
}

template <typename Char>
std::uint32_t actionFlagOf(std::basic_string_view<Char> name) noexcept
{
    const auto text = trimmed(name);
    const auto& names = ruleActionNames();
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        // The flag is the bit at the name's position in the list, so the list's order is part of
        // the meaning: index 0 gives 1 and index 12 gives 4096.
        if (equalsName(text, names[i]))
            return 1u << i;
    }
    return 0;
}

}  // namespace

std::uint32_t adjustRuleActions(std::uint32_t actions, bool isSilent, std::optional<RuleActionTypes> actionsOverride,
                                std::optional<EdrActionsConfig> actionsConfig) noexcept
{
    if (isSilent)
        return actions::silentRule;
    if (actionsOverride)
    {
        // The value 1 is a switch here and not a mask, so it has to be tested before the override
        // is used as bits.
        if (*actionsOverride == 1)
            return actions & actions::keptWhenResponsesOff;
        // Only user-controlled bits come from the override; the rest stay as read. Actions 0x9
        // with override 0x10 give 0x11: bit 3 is replaced by bit 4, and bit 0 is kept.
        return (*actionsOverride & actions::userControlledResponse) | (actions & ~actions::userControlledResponse);
    }
    if (actionsConfig)
        return rulez::applyActionsConfig(actionsConfig->added, actionsConfig->removed, actions);
    return actions;
}

}  // namespace rules

namespace rulez
{

std::uint32_t parseActionName(std::u16string_view name) noexcept
{
    return rules::actionFlagOf(name);
}

std::uint32_t parseActionName(std::string_view name) noexcept
{
    return rules::actionFlagOf(name);
}

std::uint32_t applyActionsConfig(std::uint32_t added, std::uint32_t removed, std::uint32_t actions) noexcept
{
    // Removal comes after addition, so a flag in both masks ends up removed. If that takes the
    // last flag, as with actions 4096 and removed 4096, the result is 1 and not 0.
    const std::uint32_t result = (actions | added) & ~removed;
    return result == 0 ? rules::actions::triggerDetection : result;
}

}  // namespace rulez
