#include "common/utils/UuidText.h"

#include "common/utils/HexText.h"

#include <stdexcept>
#include <typeinfo>

#include <fmt/format.h>

namespace utils
{

namespace
{

int hexValue(char32_t c)
{
    // A character above 0xFF must not be cut to a byte that happens to be a digit.
    return c <= 0xFF ? findHexDigitValue(static_cast<unsigned char>(c)) : -1;
}

[[noreturn]] void invalid(std::size_t position, const char* what)
{
    throw std::runtime_error(fmt::format("Invalid UUID string at position {}: {}", position, what));
}

template <typename Char>
boost::uuids::uuid parseUuidText(std::basic_string_view<Char> text)
{
    std::size_t pos = 0;
    auto next = [&]() -> char32_t {
        if (pos >= text.size())
            invalid(pos, "unexpected end of input");
        return static_cast<char32_t>(text[pos++]);
    };
    auto digit = [&](char32_t c) {
        const int v = hexValue(c);
        if (v < 0)
            invalid(pos - 1, "hex digit expected");
        return static_cast<std::uint8_t>(v);
    };

    boost::uuids::uuid uuid{};
    char32_t c = next();
    const bool braced = c == '{';
    if (braced)
        c = next();
    bool dashes = false;
    for (int i = 0; i < 16; ++i)
    {
        if (i != 0)
            c = next();
        if (i == 4)
        {
            dashes = c == '-';
            if (dashes)
                c = next();
        }
        else if (dashes && (i == 6 || i == 8 || i == 10))
        {
            if (c != '-')
                invalid(pos - 1, "dash expected");
            c = next();
        }
        const std::uint8_t high = digit(c);
        const std::uint8_t low = digit(next());
        uuid.data[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (braced && next() != '}')
        invalid(pos - 1, "closing brace expected");
    if (pos != text.size())
        invalid(pos, "unexpected extra input");
    return uuid;
}

template <typename Char>
std::basic_string<Char> uuidText(const boost::uuids::uuid& uuid)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::basic_string<Char> text;
    text.reserve(36);
    for (int i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back(Char('-'));
        text.push_back(Char(kDigits[uuid.data[i] >> 4]));
        text.push_back(Char(kDigits[uuid.data[i] & 0x0F]));
    }
    return text;
}

}  // namespace

boost::uuids::uuid parseUuid(std::string_view text)
{
    return parseUuidText(text);
}

boost::uuids::uuid parseUuid(std::u16string_view text)
{
    return parseUuidText(text);
}

std::optional<boost::uuids::uuid> tryParseUuid(std::string_view text, bool allowNil)
{
    try
    {
        const boost::uuids::uuid uuid = parseUuidText(text);
        if (!allowNil && uuid.is_nil())
            return std::nullopt;
        return uuid;
    }
    catch (const std::runtime_error&)
    {
        return std::nullopt;
    }
}

std::vector<boost::uuids::uuid> parseUuidList(std::string_view text)
{
    std::vector<boost::uuids::uuid> list;
    if (text.empty())
        return list;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t comma = text.find(',', start);
        list.push_back(parseUuidText(text.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return list;
}

boost::uuids::uuid uuidFromJsonString(const std::string& json)
{
    if (json.empty() || json.front() != '"' || json.back() != '"')
        throw std::bad_cast();
    const std::string_view inner =
        json.size() < 2 ? std::string_view() : std::string_view(json).substr(1, json.size() - 2);
    return parseUuidText(inner);
}

std::string toUuidString(const boost::uuids::uuid& uuid)
{
    return uuidText<char>(uuid);
}

std::u16string toUuidWString(const boost::uuids::uuid& uuid)
{
    return uuidText<char16_t>(uuid);
}

std::optional<std::string> toOptionalUuidString(const boost::uuids::uuid& uuid)
{
    if (uuid.is_nil())
        return std::nullopt;
    return toUuidString(uuid);
}

}  // namespace utils
