#include "events/model/ModuleSignType.h"

#include <array>
#include <cctype>
#include <climits>
#include <locale>

#include "common/utils/ObjectTypeLetter.h"

namespace events
{

namespace
{

struct SignTypeName
{
    std::string_view name;
    ModuleSignType value;
};

constexpr std::array<SignTypeName, 7> kNames{{
    {"Trusted", ModuleSignType::Trusted},
    {"Valid", ModuleSignType::Valid},
    {"None", ModuleSignType::None},
    {"Adhoc", ModuleSignType::Adhoc},
    {"Invalid", ModuleSignType::Invalid},
    {"Unknown", ModuleSignType::Unknown},
    {"Present", ModuleSignType::Present},
}};

bool equalsIgnoringCase(std::u16string_view text, std::string_view name)
{
    if (text.size() != name.size())
    {
        return false;
    }
    const std::locale locale;
    for (std::size_t i = 0; i < name.size(); ++i)
    {
        // The names are ASCII: a text unit beyond ASCII is a multi-byte character in UTF-8 and
        // can never equal one of their letters.
        if (text[i] >= 0x80 || std::toupper(static_cast<char>(text[i]), locale) != std::toupper(name[i], locale))
        {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string_view moduleSignTypeName(std::uint32_t score)
{
    for (const auto& row : kNames)
    {
        if (static_cast<std::uint32_t>(row.value) == score)
        {
            return row.name;
        }
    }
    return {};
}

std::int32_t signatureScoreFromAgent(std::int64_t agentValue)
{
    // The agents' object types and the signature scores share one table of codes.
    if (agentValue < INT32_MIN || agentValue > INT32_MAX)
        return static_cast<std::int32_t>(agentValue);
    return utils::objectTypeLetter(static_cast<std::int32_t>(agentValue));
}

}  // namespace events

namespace utils
{

std::optional<events::ModuleSignType> parseSignatureType(std::u16string_view text)
{
    for (const auto& row : events::kNames)
    {
        if (events::equalsIgnoringCase(text, row.name))
        {
            return row.value;
        }
    }
    return std::nullopt;
}

}  // namespace utils
