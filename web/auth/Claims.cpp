/*
 * Turns the JSON text of a token payload into a map of raw value texts and converts single values
 * when asked. fromJson runs a one-pass reader that either accepts the whole text or yields an
 * empty map. Types are checked later: get fetches the raw text through rawValue and picks a
 * convert overload by the requested type, so a badly typed claim fails only when it is read.
 */
#include "web/auth/Claims.h"

#include <charconv>
#include <limits>

#include "common/utils/UuidText.h"

namespace jwt
{
namespace
{

// A hand-written reader of the one payload shape the server accepts:
//   "{" member+ "}", member = \s* "name" \s* ":" \s* value [,\s]*
//   name = [A-Za-z0-9_.:]+, value = string | \d+ | true | false | null | [ no ']' ] | { no '}' }
// Every alternative is deterministic, so reading left to right finds the same members as matching the
// pattern and then searching it; and it cannot blow the stack on a long payload.
class PayloadReader
{
public:
    explicit PayloadReader(std::string_view text) : m_text(text) {}

    // Collects into a local map and hands it over only on full success, so a failed read leaves
    // out untouched. The position is not reset, so a reader serves one call.
    bool read(std::map<std::string, std::string>& out)
    {
        std::map<std::string, std::string> values;
        if (!consume('{'))
            return false;
        std::size_t memberCount = 0;
        for (;;)
        {
            skipSpaces();
            // A closing brace counts only after a member, so "{}" falls through to readName and is
            // refused.
            if (m_pos < m_text.size() && m_text[m_pos] == '}' && memberCount > 0)
            {
                ++m_pos;
                break;
            }
            std::string name;
            std::string_view value;
            if (!readName(name))
                return false;
            skipSpaces();
            if (!consume(':'))
                return false;
            skipSpaces();
            if (!readValue(value))
                return false;
            values.emplace(std::move(name), std::string(value));  // the first of repeated names stays
            ++memberCount;
            // Separators are optional and repeatable: a trailing comma, or no comma at all between
            // two members, is accepted.
            while (m_pos < m_text.size() && (m_text[m_pos] == ',' || isSpace(m_text[m_pos])))
                ++m_pos;
        }
        // The closing brace must be the last character; even a trailing space or newline refuses
        // the payload.
        if (m_pos != m_text.size())
            return false;
        out = std::move(values);
        return true;
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
    static bool isNameChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == ':';
    }

    bool consume(char c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c)
        {
            ++m_pos;
            return true;
        }
        return false;
    }

    void skipSpaces()
    {
        while (m_pos < m_text.size() && isSpace(m_text[m_pos]))
            ++m_pos;
    }

    bool readName(std::string& name)
    {
        if (!consume('"'))
            return false;
        std::size_t start = m_pos;
        while (m_pos < m_text.size() && isNameChar(m_text[m_pos]))
            ++m_pos;
        if (m_pos == start)
            return false;
        name.assign(m_text.substr(start, m_pos - start));
        return consume('"');
    }

    bool readWord(std::string_view word)
    {
        // A mismatch leaves the position alone, which lets readValue try the three words in turn.
        if (m_text.substr(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }

    // Stops at the first closing character, without regard to nesting or quotes. In {"a":{"b":{}}}
    // the value of a ends at the first brace, the second closes the payload, and the third is left
    // over, so read fails.
    bool readUntil(char close)
    {
        std::size_t end = m_text.find(close, m_pos + 1);
        if (end == std::string_view::npos)
            return false;
        m_pos = end + 1;
        return true;
    }

    bool readValue(std::string_view& value)
    {
        if (m_pos >= m_text.size())
            return false;
        const std::size_t start = m_pos;
        const char c = m_text[m_pos];
        bool ok = false;
        if (c == '"')
        {
            ++m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] != '"')
            {
                // Steps over the escaped character too, so \" does not end the string.
                if (m_text[m_pos] == '\\')
                {
                    if (m_pos + 1 >= m_text.size())
                        return false;
                    ++m_pos;
                }
                ++m_pos;
            }
            ok = consume('"');
        }
        else if (c >= '0' && c <= '9')
        {
            // Takes digits only. For 1.5 the value ends after 1, and the dot then fails as the
            // start of a name.
            while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
                ++m_pos;
            ok = true;
        }
        else if (c == '[')
        {
            ok = readUntil(']');
        }
        else if (c == '{')
        {
            ok = readUntil('}');
        }
        else
        {
            ok = readWord("true") || readWord("false") || readWord("null");
        }
        if (ok)
            value = m_text.substr(start, m_pos - start);
        return ok;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

}  // namespace

Claims Claims::fromJson(std::string_view json)
{
    Claims claims;
    PayloadReader reader(json);
    if (!reader.read(claims.m_values))
        claims.m_values.clear();
    return claims;
}

// The reference points into the map, so it is valid only while this object keeps its values.
const std::string& Claims::rawValue(const std::string& name) const
{
    auto it = m_values.find(name);
    if (it == m_values.end())
        throw Error("Claims do not contain \"" + name + "\"");
    return it->second;
}

// The unnamed pointer only selects the overload and is not read. Escapes are not decoded. The
// length check matters because a lone quote is both front and back.
std::string Claims::convert(const std::string& raw, std::string*)
{
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"')
        throw Error("The claim is not a string: " + raw);
    return raw.substr(1, raw.size() - 2);
}

std::int64_t Claims::convert(const std::string& raw, std::int64_t*)
{
    std::string_view text = raw;
    bool negative = false;
    // The sign is taken off here because from_chars accepts none for an unsigned type; a second
    // sign therefore fails.
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // The negative range reaches one further: 9223372036854775808 is allowed only after a minus.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || magnitude > limit)
        throw Error("The claim is not an integer: " + raw);
    // Negating while unsigned wraps instead of overflowing, so the lowest int64 value converts
    // too.
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::vector<std::string> Claims::convert(const std::string& raw, std::vector<std::string>*)
{
    if (raw.size() < 2 || raw.front() != '[' || raw.back() != ']')
        throw Error("The claim is not a list: " + raw);
    std::vector<std::string> items;
    std::string_view inner = std::string_view(raw).substr(1, raw.size() - 2);
    for (;;)
    {
        // Splits at every comma, even inside quotes, and each piece must itself be a quoted
        // string. ["a","b"] gives a and b, while [] or a space after the comma throws Error.
        std::size_t comma = inner.find(',');
        items.push_back(convert(std::string(inner.substr(0, comma)), static_cast<std::string*>(nullptr)));
        if (comma == std::string_view::npos)
            break;
        inner.remove_prefix(comma + 1);
    }
    return items;
}

boost::uuids::uuid Claims::convertUuid(const std::string& raw)
{
    return utils::parseUuid(convert(raw, static_cast<std::string*>(nullptr)));
}

}  // namespace jwt
