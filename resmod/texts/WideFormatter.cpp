#include "resmod/texts/WideFormatter.h"

#include <algorithm>

namespace resmod
{
namespace
{
constexpr std::size_t kMaxWidth = 4096;

bool isDigit(char16_t unit) noexcept
{
    return unit >= u'0' && unit <= u'9';
}

// Reads decimal digits at `at`; none when there are none or the number is too large to be a width or position.
std::optional<std::size_t> readNumber(std::u16string_view text, std::size_t& at) noexcept
{
    if (at >= text.size() || !isDigit(text[at]))
        return std::nullopt;
    std::size_t value = 0;
    while (at < text.size() && isDigit(text[at]))
    {
        value = value * 10 + static_cast<std::size_t>(text[at] - u'0');
        if (value > kMaxWidth)
            return std::nullopt;
        ++at;
    }
    return value;
}

std::u16string digits(std::uint64_t value, unsigned base, bool upper)
{
    const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string out;
    do
    {
        out.push_back(static_cast<char16_t>(symbols[value % base]));
        value /= base;
    } while (value != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

void pad(std::u16string& out, std::u16string body, std::size_t width, bool zero, bool negative)
{
    const std::size_t length = body.size() + (negative ? 1 : 0);
    const std::size_t fill = width > length ? width - length : 0;
    if (zero)
    {
        if (negative)
            out.push_back(u'-');
        out.append(fill, u'0');
    }
    else
    {
        out.append(fill, u' ');
        if (negative)
            out.push_back(u'-');
    }
    out += body;
}
}  // namespace

std::optional<std::u16string> formatWide(std::u16string_view format, std::span<const FormatArgument> arguments)
{
    std::u16string out;
    std::size_t nextArgument = 0;
    std::size_t at = 0;
    while (at < format.size())
    {
        const char16_t unit = format[at];
        if (unit != u'%')
        {
            out.push_back(unit);
            ++at;
            continue;
        }
        const std::size_t start = at++;
        if (at < format.size() && format[at] == u'%')
        {
            out.push_back(u'%');
            ++at;
            continue;
        }
        // %n$ names the argument; otherwise conversions take the arguments in turn.
        std::optional<std::size_t> position;
        std::size_t probe = at;
        if (const auto number = readNumber(format, probe); number && probe < format.size() && format[probe] == u'$')
        {
            if (*number == 0)
            {
                out.append(format.substr(start, probe + 1 - start));
                at = probe + 1;
                continue;
            }
            position = *number - 1;
            at = probe + 1;
        }
        bool zero = false;
        if (at < format.size() && format[at] == u'0')
        {
            zero = true;
            ++at;
        }
        std::size_t width = 0;
        if (at < format.size() && isDigit(format[at]))
        {
            const auto number = readNumber(format, at);
            if (!number)
                return std::nullopt;
            width = *number;
        }
        if (at >= format.size())
        {
            out.append(format.substr(start));
            break;
        }
        const char16_t conversion = format[at];
        if (conversion != u's' && conversion != u'u' && conversion != u'd' && conversion != u'x' && conversion != u'X')
        {
            // Not a conversion of ours: the text stays as it is.
            out.append(format.substr(start, at - start));
            continue;
        }
        ++at;
        const std::size_t index = position ? *position : nextArgument++;
        if (index >= arguments.size())
            return std::nullopt;
        const FormatArgument& argument = arguments[index];
        switch (conversion)
        {
        case u's':
            if (argument.kind != FormatArgument::Kind::Text)
                return std::nullopt;
            pad(out, std::u16string(argument.text), width, false, false);
            break;
        case u'd':
            if (argument.kind == FormatArgument::Kind::Text)
                return std::nullopt;
            if (argument.kind == FormatArgument::Kind::Signed && argument.signedValue < 0)
                pad(out, digits(0 - static_cast<std::uint64_t>(argument.signedValue), 10, false), width, zero, true);
            else
                pad(out,
                    digits(argument.kind == FormatArgument::Kind::Signed
                               ? static_cast<std::uint64_t>(argument.signedValue)
                               : argument.unsignedValue,
                           10, false),
                    width, zero, false);
            break;
        default: {
            if (argument.kind != FormatArgument::Kind::Unsigned)
                return std::nullopt;
            const unsigned base = conversion == u'u' ? 10 : 16;
            pad(out, digits(argument.unsignedValue, base, conversion == u'X'), width, zero, false);
            break;
        }
        }
    }
    return out;
}

std::size_t formatWideInto(char16_t* buffer, std::size_t capacity, std::u16string_view format,
                           std::span<const FormatArgument> arguments)
{
    if (capacity == 0 || buffer == nullptr)
        return 0;
    const auto text = formatWide(format, arguments);
    if (!text)
    {
        buffer[0] = u'\0';
        buffer[capacity - 1] = u'\0';
        return capacity - 1;
    }
    const std::size_t length = std::min(text->size(), capacity - 1);
    std::copy_n(text->data(), length, buffer);
    buffer[length] = u'\0';
    if (text->size() >= capacity)
    {
        buffer[capacity - 1] = u'\0';
        return capacity - 1;
    }
    return length;
}
}  // namespace resmod
