// Compact JSON text of the document model.
#include <charconv>
#include <cmath>

#include "common/json/JsonArray.h"
#include "common/json/JsonEscape.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"

namespace
{

void appendQuoted(std::string& out, std::string_view text)
{
    out.push_back('"');
    appendJsonEscaped(out, text);
    out.push_back('"');
}

template <typename Number>
void appendNumber(std::string& out, Number number)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
}

// The shortest text that reads back to the same double. JSON has no NaN or infinity: null.
// Whole numbers beyond the 64-bit integers take the exponent form, since the reader takes a text
// without point or exponent for an integer and would refuse one that large.
void appendDouble(std::string& out, double number)
{
    if (!std::isfinite(number))
    {
        out.append("null");
        return;
    }
    char buffer[32];
    auto result = (std::fabs(number) >= 9.2e18) ? std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific)
                                                : std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
}

}  // namespace

void JsonValue::writeTo(std::string& out, const JsonValue& value)
{
    switch (value.kind())
    {
    case Array:
    {
        out.push_back('[');
        bool first = true;
        for (const auto& element : static_cast<const JsonArray&>(value).elements())
        {
            if (!first)
                out.push_back(',');
            first = false;
            if (element)
                writeTo(out, *element);
            else
                out.append("null");
        }
        out.push_back(']');
        break;
    }
    case Object:
    {
        out.push_back('{');
        bool first = true;
        for (const auto& [name, member] : static_cast<const JsonObject&>(value).members())
        {
            if (!first)
                out.push_back(',');
            first = false;
            // Names are escaped like values: a quote in a name must not end it early.
            appendQuoted(out, name);
            out.push_back(':');
            if (member)
                writeTo(out, *member);
            else
                out.append("null");
        }
        out.push_back('}');
        break;
    }
    case Int:
        appendNumber(out, value.intValue());
        break;
    case UInt:
        appendNumber(out, static_cast<std::uint64_t>(value.intValue()));
        break;
    case Double:
        appendDouble(out, value.doubleValue());
        break;
    case String:
        appendQuoted(out, value.text());
        break;
    case True:
        out.append("true");
        break;
    case False:
        out.append("false");
        break;
    case Null:
        out.append("null");
        break;
    }
}

std::string JsonValue::write(const JsonValue* value)
{
    std::string out;
    if (value != nullptr)
        writeTo(out, *value);
    return out;
}

std::string JsonValue::writeShared(const JsonValuePtr& value)
{
    return write(value.get());
}
