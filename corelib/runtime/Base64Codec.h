#pragma once

#include <cstddef>

namespace corelib
{

// Base64 in the RFC 4648 alphabet with "=" padding, over caller buffers. Both directions report the size they
// need, so a first call with no output sizes the buffer.

// Writes the encoding and a terminating zero byte; sizeOut is its length with that byte. A missing output or a
// capacity below that length plus one writes nothing, sets sizeOut to the capacity asked for and answers false.
bool base64Encode(const void* input, std::size_t length, char* output, std::size_t capacity, std::size_t* sizeOut);

// Decodes up to the group that holds "=" (length all ones: up to a zero byte). Blanks and line breaks are
// skipped; any other character outside the alphabet is skipped too but makes the result false. sizeOut is the
// count of bytes written, or the size needed when the capacity is too small (then false).
bool base64Decode(const char* input, std::size_t length, void* output, std::size_t capacity, std::size_t* sizeOut);

// The value of a digit of the alphabet, 0 to 63, or -1 for any other character ("=" among them).
int base64DigitValue(char c) noexcept;

bool isBase64Char(char c) noexcept;

}  // namespace corelib
