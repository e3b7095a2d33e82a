/*
 * Replaces characters that have a meaning in paths or headers with '_', byte for byte, so the
 * length never changes.
 */
#include "web/util/SafeFileName.h"

namespace web
{

std::string safeFileNamePart(std::string_view text)
{
    std::string safe(text);
    for (char& c : safe)
    {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '/' || c == '\\' || c == '"' || c == ':')
            c = '_';
    }
    for (std::size_t i = 0; i < safe.size();)
    {
        if (safe[i] != '.')
        {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < safe.size() && safe[end] == '.')
            ++end;
        // A single dot stays: "a..b.c" becomes "a__b.c".
        if (end - i > 1)
            safe.replace(i, end - i, end - i, '_');
        i = end;
    }
    return safe;
}

}  // namespace web
