// Recursive-descent reader of JSON text into the document model. The input is read into memory
// once and scanned there; positions, lines and excerpts are counted as if read one character at a
// time, so error reports point at the character that stopped the parse.
#include <charconv>
#include <cstdint>
#include <istream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "common/json/JsonArray.h"
#include "common/json/JsonEscape.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/HexText.h"
#include "corelib/runtime/JsonCharacters.h"
#include "corelib/runtime/Utf8Codec.h"

namespace utils
{

namespace
{

// parseValue counts the root as level 1 and fails on reaching this number, so 255 levels pass,
// scalars included. The limit bounds the recursion and with it the stack use.
constexpr std::uint16_t MaxDepth = 256;

// String and Number mark just the start of a value, whose text parseString or parseNumber reads
// afterwards. The other kinds are fully consumed by the time nextToken returns.
enum class TokenKind
{
    BeginObject,
    EndObject,
    BeginArray,
    EndArray,
    String,
    Number,
    True,
    False,
    Null,
    Comma,
    Colon,
    End,
};

struct Token
{
    TokenKind kind;
    std::uint64_t line;
};

// Stands in for a surrogate half without its partner, which has no valid UTF-8 form.
constexpr std::uint32_t ReplacementCharacter = 0xFFFD;

bool isHighSurrogate(std::uint32_t unit) noexcept
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(std::uint32_t unit) noexcept
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool isJsonDigit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

// The number grammar of JSON: an optional minus, an integer part without leading zeros, an optional
// fraction with at least one digit and an optional exponent with at least one digit.
bool isJsonNumber(std::string_view text) noexcept
{
    std::size_t i = 0;
    const std::size_t size = text.size();
    // Advances over a run of digits and returns its length, so that callers can insist on at least
    // one.
    auto digits = [&] {
        const std::size_t begin = i;
        while (i < size && isJsonDigit(text[i]))
            ++i;
        return i - begin;
    };
    if (i < size && text[i] == '-')
        ++i;
    // A leading zero is taken alone. For 012 the remaining 12 fits no later part, and the final
    // length check rejects it.
    if (i < size && text[i] == '0')
        ++i;
    else if (digits() == 0)
        return false;
    if (i < size && text[i] == '.')
    {
        ++i;
        if (digits() == 0)
            return false;
    }
    if (i < size && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < size && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == size;
}

// Holds the scanning state of one parse and serves as the position source for its errors. The
// methods share m_position and m_line, which nextChar and pushBack keep in step; code that moves
// m_position directly must not pass over a newline. The text is borrowed, so it has to outlive the
// parser.
class Parser final : public JsonParserError::IParserPosition
{
public:
    explicit Parser(std::string_view text) noexcept : m_data(text.data()), m_size(text.size()) {}

    std::uint64_t position() const override { return m_position; }
    std::uint64_t line() const override { return m_line; }
    std::pair<std::string, std::uint64_t> lineText(std::uint64_t line) const override;

    JsonValuePtr parseDocument(bool caseSensitive);

    // How much of the input the parse consumed.
    std::uint64_t consumed() const noexcept { return m_position < m_size ? m_position : m_size; }

private:
    // Passing the parser itself lets the error ask for the position, the line and its text.
    [[noreturn]] void fail(const std::string& message) const { throw JsonParserError(this, message); }
    [[noreturn]] void forbidden(int c) const;

    // Returns the next byte as 0 to 255, or -1 at the end of input. With stringMode set, DEL is
    // accepted; the other checks are the same in both modes.
    int nextChar(bool stringMode)
    {
        if (m_position >= m_size)
        {
            // The position moves even at the end, so that pushBack can undo this call like any
            // other. With size 3 it goes from 3 to 4 and back to 3.
            ++m_position;
            return -1;
        }
        // The unsigned cast keeps byte 0xFF from turning into -1 and passing for the end of input.
        int c = static_cast<unsigned char>(m_data[m_position++]);
        if (c < 32)
        {
            // Codes 9 to 13 pass, inside strings as well, and the rest below 32 are refused. Of
            // those that pass, a line feed alone advances the line count.
            if (c == '\n')
                ++m_line;
            else if (c < 9 || c > 13)
                forbidden(c);
        }
        else if (c == 0x7F && !stringMode)
        {
            forbidden(c);
        }
        return c;
    }

    // Undoes the latest nextChar. The argument must be what that call returned, -1 included, or
    // the line count drifts.
    void pushBack(int c) noexcept
    {
        --m_position;
        if (c == '\n')
            --m_line;
    }

    Token nextToken();
    JsonValuePtr parseValue(const Token& token, bool caseSensitive);
    JsonValuePtr parseObject(std::uint64_t line, bool caseSensitive);
    JsonValuePtr parseArray(std::uint64_t line, bool caseSensitive);
    void parseString(std::string& out);
    void parseEscape(std::string& out);
    std::uint32_t readCodeUnit();
    JsonValuePtr parseNumber(std::uint64_t line);
    void expectLiteral(const char* rest);

    const char* m_data;
    std::uint64_t m_size;
    // Counts the bytes read so far and exceeds m_size by one after a read at the end.
    std::uint64_t m_position = 0;
    std::uint64_t m_line = 1;
    // Number of parseValue calls now active.
    std::uint16_t m_depth = 0;
};

std::pair<std::string, std::uint64_t> Parser::lineText(std::uint64_t line) const
{
    std::uint64_t offset = 0;
    for (std::uint64_t seen = 1; seen < line && offset < m_size; ++offset)
    {
        if (m_data[offset] == '\n')
            ++seen;
    }
    std::uint64_t end = offset;
    while (end < m_size && m_data[end] != '\n')
        ++end;
    std::string text(m_data + offset, end - offset);
    // Trailing blanks and the carriage return of a CRLF ending are cut; the returned offset still
    // refers to the start of the line.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return {std::move(text), offset};
}

// The bytes around the character are not quoted: a request body may hold a password.
void Parser::forbidden(int c) const
{
    // Just the line number goes into the error, not the parser, through which lineText could be
    // reached. The position has already moved past the byte, so it counts from 1: a bad first byte
    // is reported at position 1.
    throw JsonParserError(
        m_line, fmt::format("A forbidden character was found in a body: position {}, code 0x{:02X}", m_position, c));
}

Token Parser::nextToken()
{
    int c;
    // Vertical tab and form feed count as blanks here along with space, tab, line feed and
    // carriage return.
    do
    {
        c = nextChar(false);
    } while (c == ' ' || (c >= 9 && c <= 13));

    // The line is taken after the blanks are skipped, so it is the one on which the token starts,
    // not the one where the previous token ended.
    Token token{TokenKind::End, m_line};
    switch (c)
    {
    case '{':
        token.kind = TokenKind::BeginObject;
        break;
    case '}':
        token.kind = TokenKind::EndObject;
        break;
    case '[':
        token.kind = TokenKind::BeginArray;
        break;
    case ']':
        token.kind = TokenKind::EndArray;
        break;
    case ',':
        token.kind = TokenKind::Comma;
        break;
    case ':':
        token.kind = TokenKind::Colon;
        break;
    case '"':
        token.kind = TokenKind::String;
        break;
    case 't':
        expectLiteral("rue");
        token.kind = TokenKind::True;
        break;
    case 'f':
        expectLiteral("alse");
        token.kind = TokenKind::False;
        break;
    case 'n':
        expectLiteral("ull");
        token.kind = TokenKind::Null;
        break;
    case -1:
        token.kind = TokenKind::End;
        break;
    default:
        if (c == '-' || (c >= '0' && c <= '9'))
        {
            // The first character belongs to the number, so it goes back for parseNumber to read.
            pushBack(c);
            token.kind = TokenKind::Number;
            break;
        }
        fail(fmt::format("'{}' - an unrecognized token", static_cast<char>(c)));
    }
    return token;
}

// The first letter is already consumed. Input that ends early fails too, since -1 equals no
// letter. The character after the literal is left for the next token, so in [truex] the x is what
// gets refused.
void Parser::expectLiteral(const char* rest)
{
    for (; *rest != '\0'; ++rest)
    {
        if (nextChar(false) != *rest)
            fail("an unrecognized token");
    }
}

JsonValuePtr Parser::parseDocument(bool caseSensitive)
{
    // Reading stops right after the root value and whatever follows is not examined; parseStream
    // uses this to place the stream. A scalar root is parsed in full before it is refused.
    JsonValuePtr root = parseValue(nextToken(), caseSensitive);
    if (root->kind() != JsonValue::Array && root->kind() != JsonValue::Object)
        fail("A valid JSON document must be either an array or an object");
    return root;
}

// Turns an already fetched token into a value, reading the rest of it from the input. It returns a
// non-empty pointer or throws, which parseDocument relies on when it dereferences the root.
JsonValuePtr Parser::parseValue(const Token& token, bool caseSensitive)
{
    // Counted before the switch, so the check comes ahead of any deeper recursion.
    if (++m_depth >= MaxDepth)
        fail("maximum nesting depth exceeded");
    JsonValuePtr value;
    switch (token.kind)
    {
    case TokenKind::BeginObject:
        value = parseObject(token.line, caseSensitive);
        break;
    case TokenKind::BeginArray:
        value = parseArray(token.line, caseSensitive);
        break;
    case TokenKind::String: {
        std::string text;
        parseString(text);
        value = JsonValue::makeString(std::move(text), token.line);
        break;
    }
    case TokenKind::Number:
        value = parseNumber(token.line);
        break;
    case TokenKind::True:
        value = std::make_shared<JsonValue>(JsonValue::True, token.line);
        break;
    case TokenKind::False:
        value = std::make_shared<JsonValue>(JsonValue::False, token.line);
        break;
    case TokenKind::Null:
        value = std::make_shared<JsonValue>(JsonValue::Null, token.line);
        break;
    // Closing brackets, commas, colons and the end of input arrive here; [,] fails this way.
    default:
        fail("an unexpected token. a value expected");
    }
    // Skipped when an error is thrown, which is harmless because that ends the parse.
    --m_depth;
    return value;
}

// Called with the opening brace consumed; returns with the closing one consumed. Every pass of the
// loop starts with the token that should be a member name.
JsonValuePtr Parser::parseObject(std::uint64_t line, bool caseSensitive)
{
    auto object = std::make_shared<JsonObject>(line, caseSensitive);
    auto& members = object->members();
    Token token = nextToken();
    if (token.kind == TokenKind::EndObject)
        return object;
    while (true)
    {
        if (token.kind == TokenKind::End)
            fail("end of file before end of the object");
        if (token.kind != TokenKind::String)
            fail("an unexpected token. A field name expected");
        std::string name;
        parseString(name);
        if (nextToken().kind != TokenKind::Colon)
            fail("an unexpected token. ':' expected");
        JsonValuePtr value = parseValue(nextToken(), caseSensitive);
        // The map's own comparator decides what a duplicate is: without case sensitivity, Name and
        // NAME in one object are refused.
        if (!members.try_emplace(std::move(name), std::move(value)).second)
            fail("found key duplicate in object");
        token = nextToken();
        if (token.kind == TokenKind::EndObject)
            return object;
        if (token.kind == TokenKind::End)
            fail("end of file before end of the object");
        if (token.kind != TokenKind::Comma)
            fail("an unexpected token. ',' expected");
        // A brace straight after a comma is an error, so {"a":1,} fails. If the input ends here,
        // the check at the top of the loop reports it.
        token = nextToken();
        if (token.kind == TokenKind::EndObject)
            fail("an unexpected '}'. A next field name expected");
    }
}

JsonValuePtr Parser::parseArray(std::uint64_t line, bool caseSensitive)
{
    auto array = std::make_shared<JsonArray>(line);
    auto& elements = array->elements();
    Token token = nextToken();
    if (token.kind == TokenKind::EndArray)
        return array;
    while (true)
    {
        if (token.kind == TokenKind::End)
            fail("end of file before end of the array");
        // The token was fetched to test for the closing bracket, so it is passed on rather than
        // read again.
        elements.push_back(parseValue(token, caseSensitive));
        token = nextToken();
        if (token.kind == TokenKind::EndArray)
            return array;
        if (token.kind != TokenKind::Comma)
            fail("an unexpected token. ',' expected");
        // Fetched here so that a trailing comma, as in [1,], is told apart from an empty array.
        token = nextToken();
        if (token.kind == TokenKind::EndArray)
            fail("an unexpected token ']'. A next array element expected");
    }
}

// Appends the decoded text to out. The opening quote is already consumed, and the closing one is
// consumed but not stored.
void Parser::parseString(std::string& out)
{
    while (true)
    {
        // Plain bytes are copied in runs; quotes, backslashes and control characters take the
        // character-by-character path, which also counts lines and refuses forbidden bytes.
        if (m_position < m_size)
        {
            // The position may jump over the run without touching m_line because a run holds no
            // byte below 0x20, hence no newline. The run can be empty.
            std::size_t run = jsonPlainRunLength(m_data + m_position, m_size - m_position);
            out.append(m_data + m_position, run);
            m_position += run;
        }

        int c = nextChar(true);
        if (c == -1)
            fail("end of file before end of the string");
        if (c == '"')
            return;
        if (c == '\\')
            parseEscape(out);
        else
            out.push_back(static_cast<char>(c));
    }
}

// Entered with the backslash consumed; appends what the escape stands for.
void Parser::parseEscape(std::string& out)
{
    int c = nextChar(true);
    if (c == -1)
        fail("end of file before end of the string");
    if (c != 'u')
    {
        // '"', '\\', '/' and any other character that is not a one-letter escape stand for themselves.
        const char escaped = corelib::jsonEscapedCharacter(static_cast<char>(c));
        out.push_back(escaped != '\0' ? escaped : static_cast<char>(c));
        return;
    }
    std::uint32_t unit = readCodeUnit();
    if (isHighSurrogate(unit))
    {
        // A pair written as two escapes is one character; anything else leaves the high
        // half alone and it becomes the replacement character.
        if (m_position + 6 <= m_size && m_data[m_position] == '\\' && m_data[m_position + 1] == 'u')
        {
            std::uint32_t low = 0;
            bool valid = true;
            for (int i = 2; i < 6 && valid; ++i)
            {
                int digit = utils::findHexDigitValue(static_cast<unsigned char>(m_data[m_position + i]));
                valid = digit >= 0;
                // After a bad digit this result is meaningless, but valid is false by then and
                // keeps it from being used.
                low = low * 16 + static_cast<std::uint32_t>(digit);
            }
            if (valid && isLowSurrogate(low))
            {
                m_position += 6;
                corelib::appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                return;
            }
        }
        corelib::appendUtf8(out, ReplacementCharacter);
    }
    else if (isLowSurrogate(unit))
    {
        corelib::appendUtf8(out, ReplacementCharacter);
    }
    else
    {
        corelib::appendUtf8(out, unit);
    }
}

// Reads exactly four hex digits, most significant first, in either letter case that
// findHexDigitValue accepts. Surrogates are returned as they are, for parseEscape to sort out.
std::uint32_t Parser::readCodeUnit()
{
    std::uint32_t unit = 0;
    for (int i = 0; i < 4; ++i)
    {
        int c = nextChar(false);
        // The end has to be tested before the cast below, which would turn -1 into 255 and report
        // a bad digit instead.
        if (c == -1)
            fail("end of file before end of escaped char");
        int digit = utils::findHexDigitValue(static_cast<unsigned char>(c));
        if (digit < 0)
            fail("invalid unicode escaped char");
        unit = unit * 16 + static_cast<std::uint32_t>(digit);
    }
    return unit;
}

// Works in two steps: the loop finds where the number ends and whether it is a double, then the
// collected text is checked against the grammar and converted. It starts at the first character,
// which nextToken has put back.
JsonValuePtr Parser::parseNumber(std::uint64_t line)
{
    enum class CharClass
    {
        None,
        Digit,
        Point,
        Sign,
        Exponent,
    };

    std::uint64_t start = m_position;
    CharClass previous = CharClass::None;
    bool seenPoint = false;
    bool isDouble = false;
    while (true)
    {
        int c = nextChar(false);
        CharClass current;
        if (c >= '0' && c <= '9')
            current = CharClass::Digit;
        else if (c == '.')
            current = CharClass::Point;
        else if (c == '+' || c == '-')
            current = CharClass::Sign;
        else if (c == 'e' || c == 'E')
            current = CharClass::Exponent;
        else
        {
            // The character that ends the number belongs to the next token. Putting it back also
            // makes m_position the exact end of the number, at the end of input as well.
            pushBack(c);
            break;
        }
        switch (current)
        {
        case CharClass::Point:
            if (seenPoint || previous == CharClass::Sign || previous == CharClass::Exponent)
                fail("a bad number");
            seenPoint = true;
            // A point or an exponent makes the value a double even when it is whole, as in 1.0 or
            // 1e2.
            isDouble = true;
            break;
        case CharClass::Sign:
            if (previous == CharClass::Digit || previous == CharClass::Sign)
                fail("a bad number");
            break;
        case CharClass::Exponent:
            if (previous != CharClass::Digit)
                fail("a bad number");
            isDouble = true;
            break;
        default:
            break;
        }
        previous = current;
    }

    const char* first = m_data + start;
    const char* last = m_data + m_position;
    // The scanner lets through runs such as "1e2e3" or "-2."; a conversion would read a prefix of
    // them and quietly drop the rest, so the whole token must be a number first.
    if (!isJsonNumber(std::string_view(first, static_cast<std::size_t>(last - first))))
        fail("a bad number");
    if (isDouble)
    {
        double number = 0.0;
        auto result = std::from_chars(first, last, number);
        // A value beyond the range of double, such as 1e999, ends up here as an error instead of
        // becoming infinity.
        if (result.ec != std::errc() || result.ptr != last)
            fail("a bad number");
        return JsonValue::makeDouble(number, line);
    }
    // Integers try the signed type first, so the unsigned one is used just for values above its
    // maximum: 9223372036854775807 is stored signed and 9223372036854775808 unsigned.
    std::int64_t signedNumber = 0;
    auto result = std::from_chars(first, last, signedNumber);
    if (result.ec == std::errc() && result.ptr == last)
        return JsonValue::makeInt(signedNumber, line);
    // A negative number that is too small has no unsigned form and is refused, as is a positive
    // one beyond 64 bits such as 18446744073709551616.
    if (result.ec == std::errc::result_out_of_range && *first != '-')
    {
        std::uint64_t unsignedNumber = 0;
        auto unsignedResult = std::from_chars(first, last, unsignedNumber);
        if (unsignedResult.ec == std::errc() && unsignedResult.ptr == last)
            return JsonValue::makeUInt(unsignedNumber, line);
    }
    fail("a bad number");
}

}  // namespace

void JsonValue::parseStream(JsonValuePtr& out, std::istream& in, bool caseSensitive)
{
    // Taken before the read, as the offset of the root counts from here. A stream that cannot tell
    // its position gives -1 and is left where the read ended.
    std::istream::pos_type start = in.tellg();
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Parser parser(text);
    JsonValuePtr root = parser.parseDocument(caseSensitive);
    // Leave the stream just after the root value, as a reader going character by character would.
    if (start != std::istream::pos_type(-1))
    {
        // The state flags are cleared first because seekg does not move a stream marked as failed.
        in.clear();
        // With a start of 10 and the text {"a":1} followed by more data, the stream ends up at 17.
        in.seekg(start + static_cast<std::streamoff>(parser.consumed()));
    }
    // Assigned last, so a parse that throws leaves the caller's pointer as it was.
    out = std::move(root);
}

void JsonValue::parseTextInto(JsonValuePtr& out, std::string_view text, bool caseSensitive)
{
    Parser parser(text);
    // The assignment happens after the parse has returned, so out keeps its old value on an error.
    out = parser.parseDocument(caseSensitive);
}

JsonValuePtr JsonValue::parseTextShared(std::string_view text, bool caseSensitive)
{
    Parser parser(text);
    return parser.parseDocument(caseSensitive);
}

JsonValuePtr JsonValue::parseTextDefault(std::string_view text)
{
    // Member names that differ in letter case stay separate members here.
    return parseTextShared(text, true);
}

}  // namespace utils
