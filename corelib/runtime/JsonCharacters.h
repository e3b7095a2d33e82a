#pragma once

#include <cstddef>

namespace corelib
{

// Compares count characters, byte against UTF-16 unit: the first difference (the byte read as a signed
// byte, minus the unit), or 0.
int compareNarrowWide(const char* narrow, const char16_t* wide, std::size_t count) noexcept;

// The characters of a JSON number: digits, "+", "-", ".", "E" and "e".
bool isJsonNumberChar(char c) noexcept;

// Tab, line feed, carriage return and space.
bool isJsonSpace(char c) noexcept;

// What a one-letter backslash escape of a JSON string stands for: '"', '/' and '\\' themselves, 'b', 'f', 'n',
// 'r' and 't' their control characters; '\0' for any other letter, 'u' among them.
char jsonEscapedCharacter(char escape) noexcept;

}  // namespace corelib
