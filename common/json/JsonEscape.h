#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// JSON string escaping, without the enclosing quotes: '"' and '\\' get a backslash; backspace,
// tab, line feed, form feed and carriage return become \b \t \n \f \r; other bytes below 0x20
// become \u00xx (lower-case hex). Everything else, '/', DEL and bytes from 0x80 up included, is
// copied unchanged.
void appendJsonEscaped(std::string& out, std::string_view text);

// Length of the leading run of bytes that a JSON string holds as they are: none below 0x20, no
// '"' and no '\\'. The writer copies such runs whole and the reader scans strings with it.
std::size_t jsonPlainRunLength(const char* data, std::size_t size) noexcept;
std::string jsonEscaped(std::string_view text);
