/*
 * Classifies and compares single characters of JSON text; each function depends on its arguments
 * alone, with no locale and no state.
 */
#include "corelib/runtime/JsonCharacters.h"

namespace corelib
{

int compareNarrowWide(const char* narrow, const char16_t* wide, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
    {
        // A byte from 0x80 up counts as negative, so 0xE9 against unit 0x00E9 gives -23 - 233 =
        // -256: only ASCII can compare equal.
        const int difference = static_cast<signed char>(narrow[i]) - static_cast<int>(wide[i]);
        if (difference != 0)
            return difference;
    }
    return 0;
}

bool isJsonNumberChar(char c) noexcept
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

bool isJsonSpace(char c) noexcept
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

char jsonEscapedCharacter(char escape) noexcept
{
    switch (escape)
    {
    case '"':
    case '/':
    case '\\':
        return escape;
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return '\0';
    }
}

}  // namespace corelib
