#include "corelib/runtime/BinaryJsonReader.h"

#include "corelib/runtime/CBuffer.h"
#include "corelib/runtime/JsonCharacters.h"
#include "corelib/runtime/Utf8Codec.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace corelib
{

namespace
{

// A checkpoint follows the first completed value after this many bytes.
constexpr std::uint64_t kCheckpointDistance = 10000;
// Offsets are 32-bit and all ones marks a missing value: the image stays below it.
constexpr std::uint64_t kLargestImage = 0xFFFFFFFEu;

class BinaryJsonWriter
{
public:
    BinaryJsonWriter(CBuffer& buffer, const char* text, std::size_t length)
        : m_buffer(buffer), m_end(text + length), m_pos(text)
    {
    }

    // The root value's offset, or nothing.
    bool parseRoot(std::uint32_t& rootOffset)
    {
        if (!parseValue(m_budget, rootOffset))
            return false;
        if (!m_lastWasCheckpoint)
            return writeCheckpoint();
        return true;
    }

    void setBudget(int budget) { m_budget = budget; }

private:
    void skipSpace()
    {
        while (m_pos < m_end && isJsonSpace(*m_pos))
            ++m_pos;
    }

    // Appends one record's bytes; false when memory runs out or the image would outgrow its offsets.
    bool put(const void* data, std::size_t length)
    {
        if (m_buffer.size() + length > kLargestImage)
            return false;
        return m_buffer.append(data, length) >= 0;
    }

    bool put8(std::uint8_t value) { return put(&value, 1); }

    bool put32(std::uint32_t value)
    {
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                       static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        return put(bytes, 4);
    }

    bool put64(std::uint64_t value)
    {
        std::uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
        return put(bytes, 8);
    }

    std::uint32_t here() const { return static_cast<std::uint32_t>(m_buffer.size()); }

    bool writeCheckpoint()
    {
        const std::uint32_t offset = here();
        if (!put8(static_cast<std::uint8_t>(JsonTag::Checkpoint)) || !put32(offset))
            return false;
        m_lastCheckpointEnd = m_buffer.size();
        m_lastWasCheckpoint = true;
        return true;
    }

    // Called after every completed value record.
    bool valueWritten()
    {
        m_lastWasCheckpoint = false;
        if (m_buffer.size() - m_lastCheckpointEnd > kCheckpointDistance)
            return writeCheckpoint();
        return true;
    }

    bool parseValue(int budget, std::uint32_t& offset)
    {
        skipSpace();
        if (m_pos >= m_end)
            return false;
        const char c = *m_pos;
        if (c == '"')
            return parseString(offset);
        if (c == '-' || (c >= '0' && c <= '9'))
            return parseNumber(offset);
        if (c == '[')
            return parseArray(budget, offset);
        if (c == '{')
            return parseObject(budget, offset);
        if (literal("true"))
            return writeBoolean(true, offset);
        if (literal("false"))
            return writeBoolean(false, offset);
        if (literal("null"))
        {
            offset = here();
            return put8(static_cast<std::uint8_t>(JsonTag::Null)) && valueWritten();
        }
        return false;
    }

    bool literal(const char* word)
    {
        const std::size_t length = std::strlen(word);
        if (static_cast<std::size_t>(m_end - m_pos) < length || std::memcmp(m_pos, word, length) != 0)
            return false;
        m_pos += length;
        return true;
    }

    bool writeBoolean(bool value, std::uint32_t& offset)
    {
        offset = here();
        return put8(static_cast<std::uint8_t>(JsonTag::Boolean)) && put8(value ? 1 : 0) && valueWritten();
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // The text of a string token, escapes resolved; m_pos is on the opening quote.
    bool readString(std::string& out)
    {
        ++m_pos;
        while (true)
        {
            if (m_pos >= m_end || *m_pos == '\0')
                return false;
            const char c = *m_pos++;
            if (c == '"')
                return true;
            if (c != '\\')
            {
                out.push_back(c);
                continue;
            }
            if (m_pos >= m_end)
                return false;
            const char e = *m_pos++;
            if (e != 'u')
            {
                const char escaped = jsonEscapedCharacter(e);
                if (escaped == '\0')
                    return false;
                out.push_back(escaped);
                continue;
            }
            unsigned unit = 0;
            int digits = 0;
            while (digits < 4 && m_pos < m_end)
            {
                if (isJsonSpace(*m_pos))
                {
                    ++m_pos;
                    continue;
                }
                const int d = hexDigit(*m_pos);
                if (d < 0)
                    break;
                unit = unit << 4 | static_cast<unsigned>(d);
                ++digits;
                ++m_pos;
            }
            if (digits == 0)
                return false;
            if (unit == 0)
                out.push_back('\0');
            else
            {
                // Each escape on its own: a lone surrogate half becomes U+FFFD.
                const char16_t wide[1] = {static_cast<char16_t>(unit)};
                out += wideToUtf8(std::u16string_view(wide, 1));
            }
        }
    }

    bool writeString(const std::string& text, std::uint32_t& offset)
    {
        if (text.size() > kLargestImage)
            return false;
        offset = here();
        return put8(static_cast<std::uint8_t>(JsonTag::String)) && put32(static_cast<std::uint32_t>(text.size())) &&
               put(text.data(), text.size()) && put8(0) && valueWritten();
    }

    bool parseString(std::uint32_t& offset)
    {
        std::string text;
        return readString(text) && writeString(text, offset);
    }

    bool parseNumber(std::uint32_t& offset)
    {
        const bool negative = *m_pos == '-';
        if (negative)
            ++m_pos;
        const char* digits = m_pos;
        std::uint64_t value = 0;
        bool overflow = false;
        while (m_pos < m_end && *m_pos >= '0' && *m_pos <= '9')
        {
            const unsigned d = static_cast<unsigned>(*m_pos - '0');
            if (value > (UINT64_MAX - d) / 10)
                overflow = true;
            else
                value = value * 10 + d;
            ++m_pos;
        }
        if (m_pos == digits)
            return false;
        const bool fraction =
            m_pos < m_end && (*m_pos == '.' || *m_pos == 'e' || *m_pos == 'E' || *m_pos == '+' || *m_pos == '-');
        constexpr std::uint64_t kSignedLimit = 1ull << 63;
        if (overflow || fraction || (negative && value > kSignedLimit))
        {
            double number = 0;
            const auto result = std::from_chars(digits, m_end, number, std::chars_format::general);
            if (result.ec == std::errc::invalid_argument)
                return false;
            if (result.ec == std::errc::result_out_of_range)
            {
                // from_chars leaves the value alone; the correctly rounded result is an infinity or zero.
                const std::string token(digits, result.ptr);
                number = std::strtod(token.c_str(), nullptr);
            }
            m_pos = result.ptr;
            if (negative)
                number = -number;
            std::uint64_t bits = 0;
            std::memcpy(&bits, &number, 8);
            offset = here();
            return put8(static_cast<std::uint8_t>(JsonTag::Double)) && put64(bits) && valueWritten();
        }
        offset = here();
        if (negative)
            return put8(static_cast<std::uint8_t>(JsonTag::Signed)) && put64(0 - value) && valueWritten();
        const JsonTag tag = value < kSignedLimit ? JsonTag::Signed : JsonTag::Unsigned;
        return put8(static_cast<std::uint8_t>(tag)) && put64(value) && valueWritten();
    }

    bool parseArray(int budget, std::uint32_t& offset)
    {
        if (budget <= 0)
            return false;
        ++m_pos;
        std::vector<std::uint32_t> elements;
        skipSpace();
        if (m_pos < m_end && *m_pos == ']')
            ++m_pos;
        else
        {
            while (true)
            {
                std::uint32_t element = 0;
                if (!parseValue(budget - 1, element))
                    return false;
                elements.push_back(element);
                skipSpace();
                if (m_pos >= m_end)
                    return false;
                if (*m_pos == ']')
                {
                    ++m_pos;
                    break;
                }
                if (*m_pos++ != ',')
                    return false;
            }
        }
        offset = here();
        if (!put8(static_cast<std::uint8_t>(JsonTag::Array)) || !put32(static_cast<std::uint32_t>(elements.size())))
            return false;
        for (const std::uint32_t element : elements)
            if (!put32(element))
                return false;
        return valueWritten();
    }

    struct Member
    {
        std::uint32_t keyOffset;
        std::uint32_t valueOffset;
        std::string key;
    };

    bool parseObject(int budget, std::uint32_t& offset)
    {
        if (budget <= 0)
            return false;
        ++m_pos;
        std::vector<Member> members;
        skipSpace();
        if (m_pos < m_end && *m_pos == '}')
            ++m_pos;
        else
        {
            while (true)
            {
                skipSpace();
                if (m_pos >= m_end || *m_pos != '"')
                    return false;
                Member member{};
                if (!readString(member.key) || !writeString(member.key, member.keyOffset))
                    return false;
                skipSpace();
                if (m_pos >= m_end || *m_pos++ != ':')
                    return false;
                if (!parseValue(budget - 1, member.valueOffset))
                    return false;
                members.push_back(std::move(member));
                skipSpace();
                if (m_pos >= m_end)
                    return false;
                if (*m_pos == '}')
                {
                    ++m_pos;
                    break;
                }
                if (*m_pos++ != ',')
                    return false;
            }
        }
        offset = here();
        const auto count = static_cast<std::uint32_t>(members.size());
        if (!put8(static_cast<std::uint8_t>(JsonTag::Object)) || !put32(count))
            return false;
        for (const Member& member : members)
            if (!put32(member.keyOffset) || !put32(member.valueOffset))
                return false;
        if (count > kJsonIndexedMembers && !writeMemberIndex(members))
            return false;
        return valueWritten();
    }

    // Positions of the members sorted by key: shorter keys first, equal lengths by bytes.
    bool writeMemberIndex(const std::vector<Member>& members)
    {
        std::vector<std::uint32_t> order(members.size());
        for (std::uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            const std::string& x = members[a].key;
            const std::string& y = members[b].key;
            if (x.size() != y.size())
                return x.size() < y.size();
            return std::memcmp(x.data(), y.data(), x.size()) < 0;
        });
        const std::size_t width = members.size() <= 256 ? 1 : members.size() <= 65536 ? 2 : 4;
        for (const std::uint32_t position : order)
        {
            std::uint8_t bytes[4];
            for (std::size_t i = 0; i < width; ++i)
                bytes[i] = static_cast<std::uint8_t>(position >> (8 * i));
            if (!put(bytes, width))
                return false;
        }
        return true;
    }

    CBuffer& m_buffer;
    const char* m_end;
    const char* m_pos;
    int m_budget = 0;
    std::uint64_t m_lastCheckpointEnd = 0;
    bool m_lastWasCheckpoint = false;
};

}  // namespace

BinaryJsonDocument parseBinaryJson(const char* text, std::size_t length, int depthBudget)
{
    BinaryJsonDocument document;
    if (text == nullptr)
        return document;
    if (length == 0)
        length = std::strlen(text);
    try
    {
        auto buffer = std::make_shared<CBuffer>();
        const std::uint8_t header[kJsonHeaderSize] = {4, 0, 0, 0, 0, 0, 0, 0};
        if (buffer->append(header, sizeof header) < 0)
            return document;
        BinaryJsonWriter writer(*buffer, text, length);
        writer.setBudget(depthBudget);
        std::uint32_t root = 0;
        if (!writer.parseRoot(root))
            return document;
        for (int i = 0; i < 4; ++i)
            buffer->data()[4 + i] = static_cast<std::uint8_t>(root >> (8 * i));
        document.buffer = std::move(buffer);
        document.rootOffset = root;
    }
    catch (const std::bad_alloc&)
    {
        // Out of memory while collecting a container's members: the parse fails as a whole.
        document = BinaryJsonDocument();
    }
    return document;
}

}  // namespace corelib
