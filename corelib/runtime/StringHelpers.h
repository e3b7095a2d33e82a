#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace corelib
{

// Bounded operations on character arrays. Capacities count elements of the destination (bytes, or UTF-16
// units for the wide forms), terminator included; a destination with room for one element or more is always
// left terminated, and texts are cut rather than refused. Wide text is UTF-16 in char16_t units; the "ANSI"
// code page is UTF-8.

char* strCopy(char* destination, std::size_t capacity, const char* source);
char16_t* wcsCopy(char16_t* destination, std::size_t capacity, const char16_t* source);
char* copyString(char* destination, std::size_t capacity, const char* source, std::size_t count);
char16_t* copyWideString(char16_t* destination, std::size_t capacity, const char16_t* source, std::size_t count);
char* strAppend(char* destination, std::size_t capacity, const char* source);
char16_t* wcsAppend(char16_t* destination, std::size_t capacity, const char16_t* source);
char* strAppendN(char* destination, std::size_t capacity, const char* source, std::size_t count);
char16_t* wcsAppendN(char16_t* destination, std::size_t capacity, const char16_t* source, std::size_t count);
// The count written, or capacity - 1 when the output was cut; 0 for capacity 0.
int strFormat(char* destination, std::size_t capacity, const char* format, ...) __attribute__((format(printf, 3, 4)));
int strFormatV(char* destination, std::size_t capacity, const char* format, va_list arguments);

// The needed size in units when the destination is null or the capacity 0; else the units written with the
// terminator (the text cut to the room). Invalid UTF-8 becomes U+FFFD.
std::size_t utf8ToWide(const char* text, char16_t* destination, std::size_t capacity);
std::size_t ansiToWide(const char* text, char16_t* destination, std::size_t capacity);
// Bytes needed as UTF-8 with the terminator; an unpaired surrogate counts as U+FFFD.
std::size_t utf8LengthOfWide(const char16_t* text);
std::size_t wideToAnsiLength(const char16_t* text);
// The bytes written with the terminator, or 0 when the text does not fit (the output is then terminated where
// it stopped); the needed size for a null destination or capacity 0.
std::size_t wideToUtf8(const char16_t* text, char* destination, std::size_t capacity);
// Cut at capacity - 1 bytes (never inside a character); always terminated.
void wideToAnsi(const char16_t* text, char* destination, std::size_t capacity);
// 1 to 6 bytes (the original UTF-8 scheme); 0 when the room is too small.
int utf8EncodeCodePoint(std::uint32_t codePoint, char* destination, std::size_t room);

// 0, or -1 (the value untouched) when no digit was read or the value is out of range. Base 0 chooses by
// the prefix as C does.
int parseLong(const char* text, std::uint32_t* value, const char** end, int base);
int parseSignedLong(const char* text, std::int32_t* value, const char** end, int base);
int parseWideUnsigned(const char16_t* text, std::uint32_t* value, const char16_t** end, int base);
int parseWideLong(const char16_t* text, std::int32_t* value, const char16_t** end, int base);

int strICmpAscii(const char* a, const char* b) noexcept;
int wcsICmpAscii(const char16_t* a, const char16_t* b) noexcept;
// First occurrence ignoring case; an empty needle matches at the start.
const char16_t* wcsIStr(const char16_t* haystack, const char16_t* needle) noexcept;
void wcsLowerAscii(char16_t* text, std::size_t count) noexcept;
void strReplaceChar(char* text, char from, char to) noexcept;
int replaceChar(char16_t* text, char16_t from, char16_t to) noexcept;
// Replaces every occurrence, continuing after each replacement: the count, or 0 as soon as one would not
// fit (the replacements made before it stay).
int wcsReplaceAll(char16_t* text, std::size_t capacity, const char16_t* find, const char16_t* replacement);
// Items name=value separated by "|": every occurrence of each name is replaced by its value; false when a
// value had to be cut to the capacity.
bool expandAssignments(char16_t* text, std::size_t capacity, const char16_t* assignments);
// Re-entrant tokenisers.
char* strToken(char* text, const char* delimiters, char** context) noexcept;
char16_t* wcsToken(char16_t* text, const char16_t* delimiters, char16_t** context) noexcept;
// Decodes %XX and %uXXXX (length -1: the whole text); the units written.
std::size_t urlUnescapeWide(const char16_t* text, std::size_t length, char16_t* destination, std::size_t capacity);

}  // namespace corelib
