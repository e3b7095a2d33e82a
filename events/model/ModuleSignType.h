#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace events
{

// The signature state of a module or process as a score.
enum class ModuleSignType : std::uint32_t
{
    Trusted = 90,
    Valid = 80,
    None = 70,
    Adhoc = 75,
    Invalid = 60,
    Unknown = 50,
    Present = 50,
};

// The name of a score: the first table row with that value (50 reads back as "Unknown"); empty
// when no row has it.
std::string_view moduleSignTypeName(std::uint32_t score);

// The score an agent's signature type code stands for; codes outside the mapping are kept.
std::int32_t signatureScoreFromAgent(std::int64_t agentValue);

}  // namespace events

namespace utils
{

// The score of a state name, compared ignoring case; absent for any other text.
std::optional<events::ModuleSignType> parseSignatureType(std::u16string_view text);

}  // namespace utils
