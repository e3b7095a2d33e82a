#pragma once

#include <string>
#include <string_view>

// JSON string escaping, without the enclosing quotes: '"' and '\\' get a backslash; backspace,
// tab, line feed, form feed and carriage return become \b \t \n \f \r; other bytes below 0x20
// become \u00xx (lower-case hex). Everything else, '/', DEL and bytes from 0x80 up included, is
// copied unchanged.
void appendJsonEscaped(std::string& out, std::string_view text);
std::string jsonEscaped(std::string_view text);
