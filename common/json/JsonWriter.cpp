// Compact JSON text of the document model.
#include <charconv>
#include <cmath>
#include <cstring>

#include "common/json/JsonArray.h"
#include "common/json/JsonEscape.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"

namespace utils
{

namespace
{

constexpr std::size_t ScratchCapacityKept = 4 << 20;
constexpr char WriterHexDigits[] = "0123456789abcdef";

// Appends to a string through a cursor, growing the string in large steps, so that the many small
// pieces of a document cost a pointer bump each instead of a library call.
class TextSink
{
public:
    // Writes into the buffer from the given offset; whatever lies beyond it is overwritten.
    TextSink(std::string& buffer, std::size_t offset) : m_out(buffer), m_size(offset) {}

    std::size_t size() const noexcept { return m_size; }

    void put(char c)
    {
        reserve(1);
        m_out[m_size++] = c;
    }

    void put(const char* data, std::size_t length)
    {
        reserve(length);
        std::memcpy(m_out.data() + m_size, data, length);
        m_size += length;
    }

    template <std::size_t N>
    void literal(const char (&text)[N])
    {
        put(text, N - 1);
    }

    template <typename Number>
    void number(Number value)
    {
        reserve(32);
        auto result = std::to_chars(m_out.data() + m_size, m_out.data() + m_size + 32, value);
        m_size = static_cast<std::size_t>(result.ptr - m_out.data());
    }

    // The shortest text that reads back to the same double. JSON has no NaN or infinity: null.
    // Whole numbers beyond the 64-bit integers take the exponent form, since the reader takes a
    // text without point or exponent for an integer and would refuse one that large.
    void real(double value)
    {
        if (!std::isfinite(value))
        {
            literal("null");
            return;
        }
        // The shortest form of -0.0 is "-0", which reads back as the integer 0 and loses the sign.
        if (value == 0.0 && std::signbit(value))
        {
            literal("-0.0");
            return;
        }
        reserve(32);
        char* first = m_out.data() + m_size;
        auto result = std::fabs(value) >= 9.2e18
                          ? std::to_chars(first, first + 32, value, std::chars_format::scientific)
                          : std::to_chars(first, first + 32, value);
        m_size = static_cast<std::size_t>(result.ptr - m_out.data());
    }

    void quoted(std::string_view text)
    {
        // At most six bytes per input byte, plus the quotes.
        reserve(text.size() * 6 + 2);
        char* out = m_out.data() + m_size;
        *out++ = '"';
        const char* data = text.data();
        std::size_t size = text.size();
        std::size_t i = 0;
        while (i < size)
        {
            std::size_t run = jsonPlainRunLength(data + i, size - i);
            std::memcpy(out, data + i, run);
            out += run;
            i += run;
            if (i >= size)
                break;
            auto byte = static_cast<std::uint8_t>(data[i++]);
            *out++ = '\\';
            switch (byte)
            {
            case '"':
            case '\\':
                *out++ = static_cast<char>(byte);
                break;
            case '\b':
                *out++ = 'b';
                break;
            case '\t':
                *out++ = 't';
                break;
            case '\n':
                *out++ = 'n';
                break;
            case '\f':
                *out++ = 'f';
                break;
            case '\r':
                *out++ = 'r';
                break;
            default:
                *out++ = 'u';
                *out++ = '0';
                *out++ = '0';
                *out++ = WriterHexDigits[byte >> 4];
                *out++ = WriterHexDigits[byte & 0x0F];
                break;
            }
        }
        *out++ = '"';
        m_size = static_cast<std::size_t>(out - m_out.data());
    }

private:
    void reserve(std::size_t extra)
    {
        if (m_size + extra > m_out.size())
            m_out.resize(std::max(m_out.size() * 2, m_size + extra + 256));
    }

    std::string& m_out;
    std::size_t m_size;
};

void writeValue(TextSink& sink, const JsonValue& value)
{
    switch (value.kind())
    {
    case JsonValue::Array: {
        sink.put('[');
        bool first = true;
        for (const auto& element : static_cast<const JsonArray&>(value).elements())
        {
            if (!first)
                sink.put(',');
            first = false;
            if (element)
                writeValue(sink, *element);
            else
                sink.literal("null");
        }
        sink.put(']');
        break;
    }
    case JsonValue::Object: {
        sink.put('{');
        bool first = true;
        const auto& members = static_cast<const JsonObject&>(value).members();
        for (auto it = members.begin(); it != members.end();)
        {
            const auto& [name, member] = *it;
            // Members live in separate allocations: ask for the next one while this one is written.
            if (++it != members.end() && it->second)
                __builtin_prefetch(it->second.get());
            if (!first)
                sink.put(',');
            first = false;
            // Names are escaped like values: a quote in a name must not end it early.
            sink.quoted(name);
            sink.put(':');
            if (member)
                writeValue(sink, *member);
            else
                sink.literal("null");
        }
        sink.put('}');
        break;
    }
    case JsonValue::Int:
        sink.number(value.intValue());
        break;
    case JsonValue::UInt:
        sink.number(static_cast<std::uint64_t>(value.intValue()));
        break;
    case JsonValue::Double:
        sink.real(value.doubleValue());
        break;
    case JsonValue::String:
        sink.quoted(value.text());
        break;
    case JsonValue::True:
        sink.literal("true");
        break;
    case JsonValue::False:
        sink.literal("false");
        break;
    case JsonValue::Null:
        sink.literal("null");
        break;
    }
}

}  // namespace

void JsonValue::writeTo(std::string& out, const JsonValue& value)
{
    TextSink sink(out, out.size());
    writeValue(sink, value);
    out.resize(sink.size());
}

std::string JsonValue::write(const JsonValue* value)
{
    if (value == nullptr)
        return {};
    // Documents are assembled in a per-thread buffer that keeps its pages between calls: growing
    // a fresh string step by step costs far more in page faults than the final copy.
    // The buffer keeps its length too, so that it is not cleared and refilled with zeros each time.
    thread_local std::string scratch;
    TextSink sink(scratch, 0);
    writeValue(sink, *value);
    std::string out(scratch.data(), sink.size());
    if (scratch.size() > ScratchCapacityKept)
        std::string().swap(scratch);
    return out;
}

std::string JsonValue::writeShared(const JsonValuePtr& value)
{
    return write(value.get());
}

}  // namespace utils
