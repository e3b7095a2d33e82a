#pragma once

namespace utils
{

// The built-in message tables, indexed by message id; a null entry has no text.
extern const char* const EnglishMessages[345];
extern const char* const JapaneseMessages[345];
extern const char* const UkrainianMessages[345];
extern const char* const ChineseMessages[345];

}  // namespace utils
