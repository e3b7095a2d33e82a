#pragma once

#include <cstdint>
#include <string>

namespace rules
{

class ITranslatorTexts;

// The text of a translation resource in one of the server's languages (a Localization::Language number):
// the resource module's answer whenever it gives one, even an empty one; else the built-in message table
// of the language (English, Japanese, Ukrainian and Simplified Chinese have one). Empty when neither knows
// the id, or for a number that is no language. translator may be null (no resource module).
std::string translationResourceText(ITranslatorTexts* translator, std::uint64_t resourceId, std::int32_t language);

}  // namespace rules
