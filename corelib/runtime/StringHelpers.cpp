#include "corelib/runtime/StringHelpers.h"

#include "corelib/runtime/Utf8Codec.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>

namespace corelib
{

namespace
{

template <typename C>
std::size_t strhLength(const C* text) noexcept
{
    std::size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

template <typename C>
C* strhCopyN(C* destination, std::size_t capacity, const C* source, std::size_t count) noexcept
{
    if (destination == nullptr || capacity == 0)
        return destination;
    std::size_t i = 0;
    if (source != nullptr)
        for (; i + 1 < capacity && i < count && source[i] != 0; ++i)
            destination[i] = source[i];
    destination[i] = 0;
    return destination;
}

template <typename C>
C* strhAppendN(C* destination, std::size_t capacity, const C* source, std::size_t count) noexcept
{
    if (destination == nullptr || capacity == 0)
        return destination;
    std::size_t used = 0;
    while (used < capacity && destination[used] != 0)
        ++used;
    if (used + 1 >= capacity)
    {
        destination[capacity - 1] = 0;
        return destination;
    }
    strhCopyN(destination + used, capacity - used, source, count);
    return destination;
}

template <typename C>
C strhFold(C c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<C>(c - 'A' + 'a') : c;
}

template <typename C>
int strhICmp(const C* a, const C* b) noexcept
{
    for (;; ++a, ++b)
    {
        const int x = static_cast<int>(strhFold(*a));
        const int y = static_cast<int>(strhFold(*b));
        if (x != y || x == 0)
            return x - y;
    }
}

template <typename C>
bool strhIsDelimiter(C c, const C* delimiters) noexcept
{
    for (; *delimiters != 0; ++delimiters)
        if (*delimiters == c)
            return true;
    return false;
}

template <typename C>
C* strhToken(C* text, const C* delimiters, C** context) noexcept
{
    C* at = text != nullptr ? text : (context != nullptr ? *context : nullptr);
    if (at == nullptr || delimiters == nullptr)
        return nullptr;
    while (*at != 0 && strhIsDelimiter(*at, delimiters))
        ++at;
    if (*at == 0)
    {
        *context = at;
        return nullptr;
    }
    C* token = at;
    while (*at != 0 && !strhIsDelimiter(*at, delimiters))
        ++at;
    if (*at != 0)
        *at++ = 0;
    *context = at;
    return token;
}

int strhDigit(char32_t c) noexcept
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'z')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z')
        return static_cast<int>(c - 'A' + 10);
    return 99;
}

// strtoul-like parsing over either width: the magnitude, its sign, and where it stopped.
template <typename C>
bool strhParse(const C* text, int base, std::uint64_t limit, bool& negative, std::uint64_t& value,
               const C*& end) noexcept
{
    const C* at = text;
    while (*at == ' ' || (*at >= '\t' && *at <= '\r'))
        ++at;
    negative = false;
    if (*at == '+' || *at == '-')
    {
        negative = *at == '-';
        ++at;
    }
    if (base == 0)
    {
        if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X') && strhDigit(at[2]) < 16)
        {
            base = 16;
            at += 2;
        }
        else
            base = at[0] == '0' ? 8 : 10;
    }
    else if (base == 16 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X') && strhDigit(at[2]) < 16)
        at += 2;
    if (base < 2 || base > 36)
        return false;
    value = 0;
    bool any = false;
    bool overflow = false;
    for (; strhDigit(*at) < base; ++at)
    {
        any = true;
        const auto d = static_cast<std::uint64_t>(strhDigit(*at));
        if (value > (limit - d) / static_cast<std::uint64_t>(base))
            overflow = true;
        else
            value = value * static_cast<std::uint64_t>(base) + d;
    }
    end = any ? at : text;
    return any && !overflow;
}

template <typename C>
int strhParseUnsigned(const C* text, std::uint32_t* value, const C** end, int base) noexcept
{
    if (text == nullptr || value == nullptr)
        return -1;
    bool negative = false;
    std::uint64_t magnitude = 0;
    const C* stop = text;
    const bool ok = strhParse(text, base, UINT32_MAX, negative, magnitude, stop);
    if (end != nullptr)
        *end = stop;
    if (!ok)
        return -1;
    // As strtoul reads it, a sign negates within the unsigned range.
    *value = negative ? static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(magnitude))
                      : static_cast<std::uint32_t>(magnitude);
    return 0;
}

template <typename C>
int strhParseSigned(const C* text, std::int32_t* value, const C** end, int base) noexcept
{
    if (text == nullptr || value == nullptr)
        return -1;
    bool negative = false;
    std::uint64_t magnitude = 0;
    const C* stop = text;
    const bool ok = strhParse(text, base, 0x80000000ull, negative, magnitude, stop);
    if (end != nullptr)
        *end = stop;
    if (!ok || (!negative && magnitude > INT32_MAX))
        return -1;
    *value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                      : static_cast<std::int32_t>(magnitude);
    return 0;
}

// The UTF-8 bytes of a wide text, one character at a time, so that a cut never splits one.
std::size_t strhUtf8Units(char16_t unit, char16_t next, char32_t& codePoint) noexcept
{
    if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF)
    {
        codePoint = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(next) - 0xDC00);
        return 2;
    }
    codePoint = (unit >= 0xD800 && unit <= 0xDFFF) ? 0xFFFD : unit;
    return 1;
}

std::size_t strhUtf8Size(char32_t cp) noexcept
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

}  // namespace

char* strCopy(char* destination, std::size_t capacity, const char* source)
{
    return strhCopyN(destination, capacity, source, SIZE_MAX);
}

char16_t* wcsCopy(char16_t* destination, std::size_t capacity, const char16_t* source)
{
    return strhCopyN(destination, capacity, source, SIZE_MAX);
}

char* copyString(char* destination, std::size_t capacity, const char* source, std::size_t count)
{
    return strhCopyN(destination, capacity, source, count);
}

char16_t* copyWideString(char16_t* destination, std::size_t capacity, const char16_t* source, std::size_t count)
{
    return strhCopyN(destination, capacity, source, count);
}

char* strAppend(char* destination, std::size_t capacity, const char* source)
{
    return strhAppendN(destination, capacity, source, SIZE_MAX);
}

char16_t* wcsAppend(char16_t* destination, std::size_t capacity, const char16_t* source)
{
    return strhAppendN(destination, capacity, source, SIZE_MAX);
}

char* strAppendN(char* destination, std::size_t capacity, const char* source, std::size_t count)
{
    return strhAppendN(destination, capacity, source, count);
}

char16_t* wcsAppendN(char16_t* destination, std::size_t capacity, const char16_t* source, std::size_t count)
{
    return strhAppendN(destination, capacity, source, count);
}

int strFormatV(char* destination, std::size_t capacity, const char* format, va_list arguments)
{
    if (destination == nullptr || capacity == 0 || format == nullptr)
        return 0;
    const int needed = std::vsnprintf(destination, capacity, format, arguments);
    if (needed < 0)
    {
        destination[0] = 0;
        return 0;
    }
    if (static_cast<std::size_t>(needed) >= capacity)
    {
        destination[capacity - 1] = 0;
        return static_cast<int>(capacity - 1);
    }
    return needed;
}

int strFormat(char* destination, std::size_t capacity, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int result = strFormatV(destination, capacity, format, arguments);
    va_end(arguments);
    return result;
}

std::size_t utf8ToWide(const char* text, char16_t* destination, std::size_t capacity)
{
    if (text == nullptr)
        return 0;
    const std::u16string wide = utf8ToWideReplacing(text);
    if (destination == nullptr || capacity == 0)
        return wide.size() + 1;
    std::size_t units = std::min(wide.size(), capacity - 1);
    // Never leave half of a surrogate pair at the cut.
    if (units > 0 && units < wide.size() && wide[units - 1] >= 0xD800 && wide[units - 1] <= 0xDBFF)
        --units;
    std::memcpy(destination, wide.data(), units * 2);
    destination[units] = 0;
    return units + 1;
}

std::size_t ansiToWide(const char* text, char16_t* destination, std::size_t capacity)
{
    return utf8ToWide(text, destination, capacity);
}

std::size_t utf8LengthOfWide(const char16_t* text)
{
    if (text == nullptr)
        return 1;
    std::size_t bytes = 1;
    for (std::size_t i = 0; text[i] != 0;)
    {
        char32_t cp = 0;
        i += strhUtf8Units(text[i], text[i + 1], cp);
        bytes += strhUtf8Size(cp);
    }
    return bytes;
}

std::size_t wideToAnsiLength(const char16_t* text)
{
    return utf8LengthOfWide(text);
}

std::size_t wideToUtf8(const char16_t* text, char* destination, std::size_t capacity)
{
    if (text == nullptr)
        return 0;
    if (destination == nullptr || capacity == 0)
        return utf8LengthOfWide(text);
    std::size_t written = 0;
    for (std::size_t i = 0; text[i] != 0;)
    {
        char32_t cp = 0;
        const std::size_t units = strhUtf8Units(text[i], text[i + 1], cp);
        char bytes[4];
        const int size = utf8EncodeCodePoint(cp, bytes, sizeof bytes);
        if (written + static_cast<std::size_t>(size) + 1 > capacity)
        {
            destination[written] = 0;
            return 0;
        }
        std::memcpy(destination + written, bytes, static_cast<std::size_t>(size));
        written += static_cast<std::size_t>(size);
        i += units;
    }
    destination[written] = 0;
    return written + 1;
}

void wideToAnsi(const char16_t* text, char* destination, std::size_t capacity)
{
    if (destination == nullptr || capacity == 0)
        return;
    destination[0] = 0;
    if (text == nullptr)
        return;
    std::size_t written = 0;
    for (std::size_t i = 0; text[i] != 0;)
    {
        char32_t cp = 0;
        const std::size_t units = strhUtf8Units(text[i], text[i + 1], cp);
        char bytes[4];
        const int size = utf8EncodeCodePoint(cp, bytes, sizeof bytes);
        if (written + static_cast<std::size_t>(size) + 1 > capacity)
            break;
        std::memcpy(destination + written, bytes, static_cast<std::size_t>(size));
        written += static_cast<std::size_t>(size);
        i += units;
    }
    destination[written] = 0;
}

int utf8EncodeCodePoint(std::uint32_t cp, char* destination, std::size_t room)
{
    int size = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : cp < 0x200000 ? 4 : cp < 0x4000000 ? 5 : 6;
    if (destination == nullptr || room < static_cast<std::size_t>(size))
        return 0;
    if (size == 1)
    {
        destination[0] = static_cast<char>(cp);
        return 1;
    }
    static const unsigned char leads[] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    for (int i = size - 1; i > 0; --i)
    {
        destination[i] = static_cast<char>(0x80 | (cp & 0x3F));
        cp >>= 6;
    }
    destination[0] = static_cast<char>(leads[size] | cp);
    return size;
}

int parseLong(const char* text, std::uint32_t* value, const char** end, int base)
{
    return strhParseUnsigned(text, value, end, base);
}

int parseSignedLong(const char* text, std::int32_t* value, const char** end, int base)
{
    return strhParseSigned(text, value, end, base);
}

int parseWideUnsigned(const char16_t* text, std::uint32_t* value, const char16_t** end, int base)
{
    return strhParseUnsigned(text, value, end, base);
}

int parseWideLong(const char16_t* text, std::int32_t* value, const char16_t** end, int base)
{
    return strhParseSigned(text, value, end, base);
}

int strICmpAscii(const char* a, const char* b) noexcept
{
    return strhICmp(a, b);
}

int wcsICmpAscii(const char16_t* a, const char16_t* b) noexcept
{
    return strhICmp(a, b);
}

const char16_t* wcsIStr(const char16_t* haystack, const char16_t* needle) noexcept
{
    if (haystack == nullptr || needle == nullptr)
        return nullptr;
    if (*needle == 0)
        return haystack;
    const auto fold = [](char16_t c) { return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c))); };
    for (const char16_t* at = haystack; *at != 0; ++at)
    {
        std::size_t i = 0;
        while (needle[i] != 0 && at[i] != 0 && fold(at[i]) == fold(needle[i]))
            ++i;
        if (needle[i] == 0)
            return at;
    }
    return nullptr;
}

void wcsLowerAscii(char16_t* text, std::size_t count) noexcept
{
    if (text == nullptr)
        return;
    for (std::size_t i = 0; i < count && text[i] != 0; ++i)
        text[i] = strhFold(text[i]);
}

void strReplaceChar(char* text, char from, char to) noexcept
{
    for (; text != nullptr && *text != 0; ++text)
        if (*text == from)
            *text = to;
}

int replaceChar(char16_t* text, char16_t from, char16_t to) noexcept
{
    for (; text != nullptr && *text != 0; ++text)
        if (*text == from)
            *text = to;
    return 0;
}

int wcsReplaceAll(char16_t* text, std::size_t capacity, const char16_t* find, const char16_t* replacement)
{
    if (text == nullptr || find == nullptr || replacement == nullptr || *find == 0)
        return 0;
    const std::size_t findLength = strhLength(find);
    const std::size_t replacementLength = strhLength(replacement);
    int count = 0;
    std::size_t from = 0;
    while (true)
    {
        std::size_t length = strhLength(text);
        std::size_t at = from;
        bool found = false;
        for (; at + findLength <= length; ++at)
            if (std::memcmp(text + at, find, findLength * 2) == 0)
            {
                found = true;
                break;
            }
        if (!found)
            return count;
        if (length - findLength + replacementLength + 1 > capacity)
            return 0;
        std::memmove(text + at + replacementLength, text + at + findLength, (length - at - findLength + 1) * 2);
        std::memcpy(text + at, replacement, replacementLength * 2);
        from = at + replacementLength;
        ++count;
    }
}

bool expandAssignments(char16_t* text, std::size_t capacity, const char16_t* assignments)
{
    if (text == nullptr || assignments == nullptr)
        return true;
    bool whole = true;
    const char16_t* at = assignments;
    while (*at != 0)
    {
        const char16_t* equals = at;
        while (*equals != 0 && *equals != '=' && *equals != '|')
            ++equals;
        if (*equals != '=')
            break;
        std::u16string name(at, std::min<std::size_t>(equals - at, 255));
        const char16_t* valueEnd = equals + 1;
        while (*valueEnd != 0 && *valueEnd != '|')
            ++valueEnd;
        std::u16string value(equals + 1, std::min<std::size_t>(valueEnd - equals - 1, 255));
        if (!name.empty())
        {
            // Each replacement is followed by a new search from the start; a value that holds its own name
            // would never end, so the search stops once the text stops changing.
            for (int guard = 0; guard < 4096; ++guard)
            {
                const std::size_t length = strhLength(text);
                std::u16string current(text, length);
                const std::size_t position = current.find(name);
                if (position == std::u16string::npos)
                    break;
                std::u16string replaced = current.substr(0, position) + value + current.substr(position + name.size());
                if (replaced.size() + 1 > capacity)
                {
                    replaced.resize(capacity - 1);
                    whole = false;
                }
                std::memcpy(text, replaced.data(), replaced.size() * 2);
                text[replaced.size()] = 0;
                if (replaced == current)
                    break;
            }
        }
        at = *valueEnd == '|' ? valueEnd + 1 : valueEnd;
    }
    return whole;
}

char* strToken(char* text, const char* delimiters, char** context) noexcept
{
    return strhToken(text, delimiters, context);
}

char16_t* wcsToken(char16_t* text, const char16_t* delimiters, char16_t** context) noexcept
{
    return strhToken(text, delimiters, context);
}

std::size_t urlUnescapeWide(const char16_t* text, std::size_t length, char16_t* destination, std::size_t capacity)
{
    if (destination == nullptr || capacity == 0 || text == nullptr)
        return 0;
    if (length == static_cast<std::size_t>(-1))
        length = strhLength(text);
    std::size_t written = 0;
    const auto hexRun = [&](std::size_t at, int digits, char32_t& value) {
        if (at + static_cast<std::size_t>(digits) > length)
            return false;
        value = 0;
        for (int i = 0; i < digits; ++i)
        {
            const int d = strhDigit(text[at + static_cast<std::size_t>(i)]);
            if (d >= 16)
                return false;
            value = value << 4 | static_cast<char32_t>(d);
        }
        return true;
    };
    for (std::size_t i = 0; i < length && written + 1 < capacity;)
    {
        char32_t value = 0;
        if (text[i] == '%' && i + 1 < length && (text[i + 1] == 'u' || text[i + 1] == 'U') && hexRun(i + 2, 4, value))
        {
            destination[written++] = static_cast<char16_t>(value);
            i += 6;
        }
        else if (text[i] == '%' && hexRun(i + 1, 2, value))
        {
            destination[written++] = static_cast<char16_t>(value);
            i += 3;
        }
        else
            destination[written++] = text[i++];
    }
    destination[written] = 0;
    return written;
}

}  // namespace corelib
