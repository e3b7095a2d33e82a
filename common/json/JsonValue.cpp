/*
 * Holds the scalar side of the JSON value model: factories that tag a value with its kind,
 * conversions that check that tag, and path lookups through nested containers. Int and UInt share
 * one signed field, so the kind decides how its bits are read. Conversions that do not fit the
 * kind end in fail(), which throws with the value's own source line. Kind also drives the
 * unchecked casts to JsonArray and JsonObject in findPath, so Array and Object must only tag
 * objects of those derived types.
 */
#include "common/json/JsonValue.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include <boost/uuid/uuid_io.hpp>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/utils/HexText.h"

namespace utils
{

namespace
{

constexpr const char* NotArray = "The value can not be converted to array type";
constexpr const char* NotObject = "The value can not be converted to object type";
constexpr const char* NotInt = "The value can not be converted to int type";
constexpr const char* NotUInt = "The value can not be converted to unsigned int type";
constexpr const char* NotDouble = "The value can not be converted to double type";
constexpr const char* NotBool = "The value can not be converted to boolean type";
constexpr const char* NotString = "The value can not be converted to string type";
constexpr const char* NotSha1 = "The value can not be converted to SHA-1 digest";
constexpr const char* NotSha256 = "The value can not be converted to SHA-256 digest";

// Both powers are exact as doubles. INT64_MAX is not and would round up to 2^63, so the range
// checks compare against these with >=.
constexpr double TwoPow63 = 9223372036854775808.0;
constexpr double TwoPow64 = 18446744073709551616.0;

// Truncation toward zero that stays defined for values outside the range (they saturate).
std::int64_t truncateToInt64(double value) noexcept
{
    // NaN fails every ordered comparison below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(value))
        return 0;
    if (value >= TwoPow63)
        return INT64_MAX;
    if (value <= -TwoPow63)
        return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

// Covers the unsigned range in two halves and saturates at the top. Negative input wraps as a
// signed integer would: -1.5 truncates to -1 and becomes 18446744073709551615, the same result
// asUInt64() gives for an Int of -1.
std::uint64_t truncateToUInt64(double value) noexcept
{
    if (std::isnan(value))
        return 0;
    if (value >= TwoPow64)
        return UINT64_MAX;
    // From 2^63 up the signed helper would saturate at INT64_MAX, so this half is cast directly.
    if (value >= TwoPow63)
        return static_cast<std::uint64_t>(value);
    return static_cast<std::uint64_t>(truncateToInt64(value));
}

// A digest must be given as exactly two hexadecimal digits per byte; anything else is refused
// rather than silently turned into a shorter or garbled digest.
template <std::size_t N>
bool decodeDigest(const std::string& text, std::array<std::uint8_t, N>& digest)
{
    if (text.size() != N * 2)
        return false;
    std::string bytes;
    try
    {
        bytes = utils::fromHexString(text);
    }
    catch (const std::runtime_error&)
    {
        return false;
    }
    // The copy below writes as many bytes as were decoded, so the count must match the fixed array
    // exactly.
    if (bytes.size() != N)
        return false;
    std::copy(bytes.begin(), bytes.end(), digest.begin());
    return true;
}

// Separates "no digest" from "bad digest": Null and an empty string give nullopt, while another
// kind or undecodable text throws with the value's line. For N = 20 the text must have 40
// hexadecimal digits.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> optionalDigest(const JsonValue& value, const char* badDigest)
{
    if (value.kind() == JsonValue::Null)
        return std::nullopt;
    if (value.kind() != JsonValue::String)
        throw JsonParserError(value.line(), NotString);
    if (value.text().empty())
        return std::nullopt;
    std::array<std::uint8_t, N> digest{};
    if (!decodeDigest(value.text(), digest))
        throw JsonParserError(value.line(), badDigest);
    return digest;
}

// Splits at '.' and '/'; empty components are kept as names of their own.
template <typename Visit>
bool forEachComponent(const char* path, Visit&& visit)
{
    // The path must not be null; getPath and findPath check that first. "a.b/c" visits a, b and c,
    // "a." visits a and then an empty name, and an empty path still visits one empty name. A
    // visitor returning false ends the walk.
    std::string_view rest(path);
    while (true)
    {
        std::size_t end = rest.find_first_of("./");
        if (!visit(rest.substr(0, end)))
            return false;
        if (end == std::string_view::npos)
            return true;
        rest.remove_prefix(end + 1);
    }
}

}  // namespace

JsonValue::~JsonValue() = default;

void JsonValue::fail(const char* message) const
{
    throw JsonParserError(m_line, message);
}

JsonValuePtr JsonValue::makeString(std::string text, std::uint64_t line)
{
    auto value = std::make_shared<JsonValue>(String, line);
    value->m_text = std::move(text);
    return value;
}

JsonValuePtr JsonValue::makeInt(std::int64_t number, std::uint64_t line)
{
    auto value = std::make_shared<JsonValue>(Int, line);
    value->m_int = number;
    return value;
}

JsonValuePtr JsonValue::makeUInt(std::uint64_t number, std::uint64_t line)
{
    auto value = std::make_shared<JsonValue>(UInt, line);
    // Values above INT64_MAX are kept as the same 64 bits, so 18446744073709551615 is stored as
    // -1. Readers must look at the kind and cast back.
    value->m_int = static_cast<std::int64_t>(number);
    return value;
}

JsonValuePtr JsonValue::makeDouble(double number, std::uint64_t line)
{
    auto value = std::make_shared<JsonValue>(Double, line);
    value->m_double = number;
    return value;
}

JsonValuePtr JsonValue::makeBool(bool flag, std::uint64_t line)
{
    return std::make_shared<JsonValue>(flag ? True : False, line);
}

JsonValuePtr JsonValue::makeNull(std::uint64_t line)
{
    return std::make_shared<JsonValue>(Null, line);
}

JsonValuePtr JsonValue::fromUuid(const boost::uuids::uuid& uuid)
{
    return makeString(boost::uuids::to_string(uuid));
}

// The four base accessors refuse, since a plain JsonValue has no elements or members to hand out.
// They need no return statement because fail() is declared noreturn.
JsonArray& JsonValue::asArray()
{
    fail(NotArray);
}

JsonObject& JsonValue::asObject()
{
    fail(NotObject);
}

const JsonArray& JsonValue::asArray() const
{
    fail(NotArray);
}

const JsonObject& JsonValue::asObject() const
{
    fail(NotObject);
}

std::int64_t JsonValue::asInt() const
{
    switch (m_kind)
    {
    case Int:
    case UInt:
        return m_int;
    case Double:
        return truncateToInt64(m_double);
    default:
        fail(NotInt);
    }
}

std::uint64_t JsonValue::asUInt64() const
{
    switch (m_kind)
    {
    case Int:
    case UInt:
        return static_cast<std::uint64_t>(m_int);
    case Double:
        return truncateToUInt64(m_double);
    default:
        fail(NotUInt);
    }
}

double JsonValue::asDouble() const
{
    switch (m_kind)
    {
    case Double:
        return m_double;
    case Int:
        return static_cast<double>(m_int);
    case UInt:
        // The cast to unsigned has to come first: the largest UInt is stored as -1 and would
        // otherwise convert to -1.0.
        return static_cast<double>(static_cast<std::uint64_t>(m_int));
    default:
        fail(NotDouble);
    }
}

// Only the True and False kinds convert; numbers and strings such as "true" throw.
bool JsonValue::asBool() const
{
    if (m_kind == True)
        return true;
    if (m_kind == False)
        return false;
    fail(NotBool);
}

std::string JsonValue::asString() const
{
    if (m_kind != String)
        fail(NotString);
    return m_text;
}

std::optional<JsonValue::Sha1Digest> JsonValue::asOptionalSha1() const
{
    return optionalDigest<20>(*this, NotSha1);
}

std::optional<JsonValue::Sha256Digest> JsonValue::asOptionalSha256() const
{
    return optionalDigest<32>(*this, NotSha256);
}

// Converts element by element, so [1, 2.9] gives 1 and 2. A value that is not an array, or a
// single element that is not a number, throws and no partial vector is returned. The two methods
// below follow the same scheme.
std::vector<int> JsonValue::asIntVector() const
{
    std::vector<int> result;
    const auto& elements = asArray().elements();
    result.reserve(elements.size());
    for (const auto& element : elements)
        result.push_back(static_cast<int>(element->asInt()));
    return result;
}

std::vector<std::int64_t> JsonValue::asInt64Vector() const
{
    std::vector<std::int64_t> result;
    const auto& elements = asArray().elements();
    result.reserve(elements.size());
    for (const auto& element : elements)
        result.push_back(element->asInt());
    return result;
}

std::vector<std::string> JsonValue::asStringVector() const
{
    std::vector<std::string> result;
    const auto& elements = asArray().elements();
    result.reserve(elements.size());
    for (const auto& element : elements)
        result.push_back(element->asString());
    return result;
}

JsonValuePtr JsonValue::getPath(const JsonValuePtr& root, const char* path)
{
    if (path == nullptr)
        return root;
    JsonValuePtr current = root;
    forEachComponent(path, [&](std::string_view name) {
        // An empty root, or an empty pointer left by an earlier step, has no line to report, hence
        // 0.
        if (!current)
            throw JsonParserError(0, NotObject);
        const JsonObject& object = current->asObject();
        // The result goes into a separate pointer because current may be the only owner of object,
        // whose line the error below still reads.
        JsonValuePtr next = object.find(name);
        if (!next)
            throw JsonParserError(object.line(), "The requested field can not be found: " + std::string(name));
        current = std::move(next);
        return true;
    });
    return current;
}

// Differs from getPath in that a null path gives an empty pointer instead of the root, and
// failures end the walk instead of throwing. With an array under "items", the path "items.2"
// reaches its third element.
JsonValuePtr JsonValue::findPath(const JsonValuePtr& root, const char* path) noexcept
{
    if (path == nullptr)
        return nullptr;
    JsonValuePtr current = root;
    bool reached = forEachComponent(path, [&](std::string_view name) {
        if (!current)
            return false;
        // The kind is tested before the cast because asObject() would throw, which in a noexcept
        // function terminates the program.
        if (current->kind() == Object)
        {
            current = static_cast<const JsonObject&>(*current).find(name);
            return current != nullptr;
        }
        if (current->kind() == Array)
        {
            // Leading decimal digits give the index; whatever follows them is ignored.
            std::size_t digits = 0;
            while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
                ++digits;
            if (digits == 0)
                return false;
            std::uint64_t index = 0;
            for (std::size_t i = 0; i < digits; ++i)
            {
                std::uint64_t digit = static_cast<std::uint64_t>(name[i] - '0');
                // Tests for overflow before multiplying. With index 1844674407370955161 a next
                // digit of 5 still fits and gives UINT64_MAX, while 6 is refused; a wrapped index
                // could otherwise select an unrelated element.
                if (index > (UINT64_MAX - digit) / 10)
                    return false;
                index = index * 10 + digit;
            }
            const auto& elements = static_cast<const JsonArray&>(*current).elements();
            if (index >= elements.size())
                return false;
            current = elements[index];
            return true;
        }
        return false;
    });
    // When the walk stops early, current may still point at the last container reached, so it
    // counts only if the final component was resolved.
    return reached ? current : nullptr;
}

}  // namespace utils
