#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/json/JsonParserError.h"

namespace utils
{

class JsonArray;
class JsonObject;
class JsonValue;

using JsonValuePtr = std::shared_ptr<JsonValue>;

// One JSON value. Scalars are plain JsonValue objects; arrays and objects are the derived
// JsonArray and JsonObject. Values are always held through shared pointers and may be shared by
// several containers. Nothing here is synchronised: build on one thread, then read.
class JsonValue
{
public:
    // The numbers are part of the interface: callers compare them.
    enum Kind : std::int32_t
    {
        Array = 0,
        Object = 1,
        Int = 2,
        UInt = 3,
        Double = 4,
        String = 5,
        True = 6,
        False = 7,
        Null = 8,
    };

    using Sha1Digest = std::array<std::uint8_t, 20>;
    using Sha256Digest = std::array<std::uint8_t, 32>;

    explicit JsonValue(Kind kind, std::uint64_t line = 0) noexcept : m_kind(kind), m_line(line) {}
    JsonValue(const JsonValue&) = default;
    JsonValue& operator=(const JsonValue&) = default;
    virtual ~JsonValue();

    static JsonValuePtr makeString(std::string text, std::uint64_t line = 0);
    static JsonValuePtr makeInt(std::int64_t value, std::uint64_t line = 0);
    static JsonValuePtr makeUInt(std::uint64_t value, std::uint64_t line = 0);
    static JsonValuePtr makeDouble(double value, std::uint64_t line = 0);
    static JsonValuePtr makeBool(bool value, std::uint64_t line = 0);
    static JsonValuePtr makeNull(std::uint64_t line = 0);
    // A String value holding the UUID as 36 lower-case characters with hyphens.
    static JsonValuePtr fromUuid(const boost::uuids::uuid& uuid);

    Kind kind() const noexcept { return m_kind; }
    std::uint64_t line() const noexcept { return m_line; }
    const std::string& text() const noexcept { return m_text; }
    std::int64_t intValue() const noexcept { return m_int; }
    double doubleValue() const noexcept { return m_double; }

    void setText(std::string text) { m_text = std::move(text); }
    void setIntValue(std::int64_t value) noexcept { m_int = value; }
    void setDoubleValue(double value) noexcept { m_double = value; }

    bool isArray() const noexcept { return m_kind == Array; }
    bool isObject() const noexcept { return m_kind == Object; }
    bool isNull() const noexcept { return m_kind == Null; }
    bool isString() const noexcept { return m_kind == String; }

    virtual JsonArray& asArray();
    virtual JsonObject& asObject();
    virtual const JsonArray& asArray() const;
    virtual const JsonObject& asObject() const;

    std::int64_t asInt() const;
    std::uint64_t asUInt64() const;
    double asDouble() const;
    bool asBool() const;
    std::string asString() const;
    std::optional<Sha1Digest> asOptionalSha1() const;
    std::optional<Sha256Digest> asOptionalSha256() const;

    std::vector<int> asIntVector() const;
    std::vector<std::int64_t> asInt64Vector() const;
    std::vector<std::string> asStringVector() const;

    // Walks objects by a path split at '.' and '/'. Throws when a step is missing or not an object;
    // a null path gives the root.
    static JsonValuePtr getPath(const JsonValuePtr& root, const char* path);
    // Walks objects and arrays (numeric components index arrays); an empty pointer when the walk
    // cannot go on. Never throws.
    static JsonValuePtr findPath(const JsonValuePtr& root, const char* path) noexcept;

    // Parsing (JsonParser.cpp). Each parse reads one document whose root must be an array or an
    // object; trailing text is not examined. Failures throw JsonParserError and leave out unchanged.
    static void parseStream(JsonValuePtr& out, std::istream& in, bool caseSensitive);
    static void parseTextInto(JsonValuePtr& out, std::string_view text, bool caseSensitive);
    static JsonValuePtr parseTextShared(std::string_view text, bool caseSensitive);
    static JsonValuePtr parseTextDefault(std::string_view text);

    // Compact text of a value (JsonWriter.cpp); an absent value gives an empty text.
    static std::string write(const JsonValue* value);
    static std::string writeShared(const JsonValuePtr& value);
    // Appends the compact text of the value.
    static void writeTo(std::string& out, const JsonValue& value);

protected:
    [[noreturn]] void fail(const char* message) const;

private:
    Kind m_kind;
    std::uint64_t m_line = 0;
    std::string m_text;
    std::int64_t m_int = 0;
    double m_double = 0.0;
};

}  // namespace utils
