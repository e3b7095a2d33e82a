#include "corelib/runtime/BinaryJsonValue.h"

#include "corelib/runtime/CBuffer.h"
#include "corelib/runtime/Utf8Codec.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

namespace corelib
{

namespace
{

std::uint32_t read32(const std::uint8_t* bytes) noexcept
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

std::uint64_t read64(const std::uint8_t* bytes) noexcept
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// The text after leading blanks, when a number parse of it uses every character.
std::string_view trimmedNumberText(std::string_view text) noexcept
{
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || (text[start] >= '\t' && text[start] <= '\r')))
        ++start;
    return text.substr(start);
}

// The text after leading blanks and one "+", when a number may follow.
bool unsignedNumberText(std::string_view& text) noexcept
{
    text = trimmedNumberText(text);
    if (!text.empty() && text.front() == '+')
    {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return false;
    }
    return !text.empty();
}

// A number of the whole text, read by from_chars in the form given.
template <typename Number, typename Form>
bool parseWholeNumber(std::string_view text, Number& value, Form form) noexcept
{
    if (!unsignedNumberText(text))
        return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, form);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool parseWholeInteger(std::string_view text, std::int64_t& value) noexcept
{
    return parseWholeNumber(text, value, 10);
}

bool parseWholeDouble(std::string_view text, double& value) noexcept
{
    return parseWholeNumber(text, value, std::chars_format::general);
}

// Key order of the member index: shorter keys first, equal lengths by bytes.
int compareKeys(const std::uint8_t* a, std::uint64_t aLength, const std::uint8_t* b, std::uint64_t bLength) noexcept
{
    if (aLength != bLength)
        return aLength < bLength ? -1 : 1;
    return aLength == 0 ? 0 : std::memcmp(a, b, aLength);
}

}  // namespace

std::string jsonDoubleText(double value)
{
    if (std::isnan(value))
    {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, 8);
        const bool negative = (bits >> 63) != 0;
        const bool quiet = (bits >> 51 & 1) != 0;
        const std::uint64_t payload = bits & ((1ull << 51) - 1);
        if (!quiet)
            return negative ? "-nan(snan)" : "nan(snan)";
        if (negative && payload == 0)
            return "-nan(ind)";
        return negative ? "-nan" : "nan";
    }
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

BinaryJsonValue::BinaryJsonValue(std::shared_ptr<const CBuffer> document, std::uint32_t offset, bool wide)
    : m_document(std::move(document)), m_offset(offset), m_wide(wide)
{
}

BinaryJsonValue BinaryJsonValue::keyLiteral(std::string_view text)
{
    BinaryJsonValue value;
    value.m_textLiteral = true;
    value.m_text = SharedText::borrowNarrow(text);
    return value;
}

int BinaryJsonValue::recordTag() const noexcept
{
    if (m_textLiteral || m_numberLiteral || m_document == nullptr || m_offset == kJsonMissingOffset ||
        m_offset >= m_document->size())
        return -1;
    return m_document->data()[m_offset];
}

bool BinaryJsonValue::isMissing() const noexcept
{
    if (m_textLiteral || m_numberLiteral)
        return false;
    const int tag = recordTag();
    return tag < 0 || tag == 7;
}

const std::uint8_t* BinaryJsonValue::recordBody(std::uint64_t size) const noexcept
{
    if (recordTag() < 0)
        return nullptr;
    const std::uint64_t available = m_document->size() - m_offset - 1;
    if (size > available)
        return nullptr;
    return m_document->data() + m_offset + 1;
}

bool BinaryJsonValue::recordText(const std::uint8_t*& bytes, std::uint32_t& length) const noexcept
{
    if (recordTag() != 3)
        return false;
    const std::uint8_t* head = recordBody(4);
    if (head == nullptr)
        return false;
    length = read32(head);
    const std::uint64_t byteLength = m_wide ? std::uint64_t(length) * 2 : length;
    if (recordBody(4 + byteLength) == nullptr)
        return false;
    bytes = head + 4;
    return true;
}

BinaryJsonValue BinaryJsonValue::member(const BinaryJsonValue& key) const
{
    if (recordTag() != 5)
        return {};
    // The key's bytes in this document's form.
    std::string narrowKey;
    std::u16string wideKey;
    const std::uint8_t* keyBytes = nullptr;
    std::uint64_t keyLength = 0;
    if (key.m_textLiteral)
    {
        SharedText text = key.m_text;
        if (m_wide)
        {
            wideKey = std::u16string(text.wide(u""));
            keyBytes = reinterpret_cast<const std::uint8_t*>(wideKey.data());
            keyLength = wideKey.size() * 2;
        }
        else
        {
            narrowKey = std::string(text.narrow(""));
            keyBytes = reinterpret_cast<const std::uint8_t*>(narrowKey.data());
            keyLength = narrowKey.size();
        }
    }
    else
    {
        const std::uint8_t* bytes = nullptr;
        std::uint32_t length = 0;
        if (!key.recordText(bytes, length))
            return {};
        if (key.m_wide == m_wide)
        {
            keyBytes = bytes;
            keyLength = m_wide ? std::uint64_t(length) * 2 : length;
        }
        else if (m_wide)
        {
            wideKey = utf8ToWide(std::string_view(reinterpret_cast<const char*>(bytes), length));
            keyBytes = reinterpret_cast<const std::uint8_t*>(wideKey.data());
            keyLength = wideKey.size() * 2;
        }
        else
        {
            std::u16string units(length, u'\0');
            std::memcpy(units.data(), bytes, std::size_t(length) * 2);
            narrowKey = wideToUtf8(units);
            keyBytes = reinterpret_cast<const std::uint8_t*>(narrowKey.data());
            keyLength = narrowKey.size();
        }
    }

    const std::uint8_t* head = recordBody(4);
    if (head == nullptr)
        return {};
    const std::uint64_t count = read32(head);
    const std::uint8_t* pairs = recordBody(4 + count * 8);
    if (pairs == nullptr)
        return {};
    pairs += 4;
    // The key of member i, bounded by the image.
    const auto memberKey = [&](std::uint64_t i, const std::uint8_t*& bytes, std::uint64_t& length) {
        BinaryJsonValue keyRecord(m_document, read32(pairs + i * 8), m_wide);
        std::uint32_t units = 0;
        if (!keyRecord.recordText(bytes, units))
            return false;
        length = m_wide ? std::uint64_t(units) * 2 : units;
        return true;
    };
    const auto valueOf = [&](std::uint64_t i) {
        return BinaryJsonValue(m_document, read32(pairs + i * 8 + 4), m_wide);
    };

    if (count <= kJsonIndexedMembers)
    {
        for (std::uint64_t i = 0; i < count; ++i)
        {
            const std::uint8_t* bytes = nullptr;
            std::uint64_t length = 0;
            if (memberKey(i, bytes, length) && compareKeys(bytes, length, keyBytes, keyLength) == 0)
                return valueOf(i);
        }
        return {};
    }
    const std::uint64_t width = count <= 256 ? 1 : count <= 65536 ? 2 : 4;
    const std::uint8_t* index = recordBody(4 + count * 8 + count * width);
    if (index == nullptr)
        return {};
    index += 4 + count * 8;
    std::uint64_t low = 0;
    std::uint64_t high = count;
    while (low < high)
    {
        const std::uint64_t middle = low + (high - low) / 2;
        std::uint64_t position = 0;
        for (std::uint64_t b = 0; b < width; ++b)
            position |= std::uint64_t(index[middle * width + b]) << (8 * b);
        if (position >= count)
            return {};
        const std::uint8_t* bytes = nullptr;
        std::uint64_t length = 0;
        if (!memberKey(position, bytes, length))
            return {};
        const int order = compareKeys(bytes, length, keyBytes, keyLength);
        if (order == 0)
            return valueOf(position);
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return {};
}

bool BinaryJsonValue::scalarText(std::string& out) const
{
    const int tag = recordTag();
    if (tag == 1)
    {
        if (const std::uint8_t* body = recordBody(8))
        {
            out = std::to_string(static_cast<std::int64_t>(read64(body)));
            return true;
        }
    }
    else if (tag == 0)
    {
        if (const std::uint8_t* body = recordBody(1))
        {
            out = body[0] != 0 ? "1" : "0";
            return true;
        }
    }
    else if (tag == 2)
    {
        if (const std::uint8_t* body = recordBody(8))
        {
            const std::uint64_t bits = read64(body);
            double value = 0;
            std::memcpy(&value, &bits, 8);
            out = jsonDoubleText(value);
            return true;
        }
    }
    return false;
}

std::optional<SharedText> BinaryJsonValue::storedText() const
{
    if (m_textLiteral)
        return m_text;
    const std::uint8_t* bytes = nullptr;
    std::uint32_t length = 0;
    if (!recordText(bytes, length))
        return std::nullopt;
    if (m_wide)
        return SharedText::intoDocument(m_document,
                                        std::u16string_view(reinterpret_cast<const char16_t*>(bytes), length));
    return SharedText::intoDocument(m_document, std::string_view(reinterpret_cast<const char*>(bytes), length));
}

SharedText BinaryJsonValue::asString(std::string_view defaultText) const
{
    try
    {
        SharedText result;
        std::string scalar;
        if (std::optional<SharedText> stored = storedText())
            result = std::move(*stored);
        else if (scalarText(scalar))
            result = SharedText::ownNarrow(std::move(scalar));
        else
            result = SharedText::borrowNarrow(defaultText);
        result.narrow(defaultText);
        return result;
    }
    catch (const std::bad_alloc&)
    {
        return SharedText::borrowNarrow(defaultText);
    }
}

SharedText BinaryJsonValue::asWideString(std::u16string_view defaultText) const
{
    try
    {
        SharedText result;
        std::string scalar;
        if (std::optional<SharedText> stored = storedText())
            result = std::move(*stored);
        else if (scalarText(scalar))
            result = SharedText::ownWide(utf8ToWide(scalar));
        else
            result = SharedText::borrowWide(defaultText);
        result.wide(defaultText);
        return result;
    }
    catch (const std::bad_alloc&)
    {
        return SharedText::borrowWide(defaultText);
    }
}

std::int64_t BinaryJsonValue::asInt(std::int64_t defaultValue) const
{
    if (m_numberLiteral)
        return static_cast<std::int64_t>(m_numberPayload);
    if (m_textLiteral)
    {
        std::int64_t value = 0;
        return parseWholeInteger(m_text.narrowView(), value) ? value : defaultValue;
    }
    const int tag = recordTag();
    if (tag == 0)
    {
        const std::uint8_t* body = recordBody(1);
        return body == nullptr ? defaultValue : body[0] != 0 ? 1 : 0;
    }
    if (tag == 1)
    {
        const std::uint8_t* body = recordBody(8);
        return body == nullptr ? defaultValue : static_cast<std::int64_t>(read64(body));
    }
    if (tag == 3)
    {
        const std::uint8_t* bytes = nullptr;
        std::uint32_t length = 0;
        if (!recordText(bytes, length))
            return defaultValue;
        try
        {
            SharedText text = asString("");
            std::int64_t value = 0;
            return parseWholeInteger(text.narrowView(), value) ? value : defaultValue;
        }
        catch (const std::bad_alloc&)
        {
            return defaultValue;
        }
    }
    return defaultValue;
}

double BinaryJsonValue::asDouble(double defaultValue) const
{
    if (m_numberLiteral)
        return static_cast<double>(static_cast<std::int64_t>(m_numberPayload));
    if (m_textLiteral)
    {
        double value = 0;
        return parseWholeDouble(m_text.narrowView(), value) ? value : defaultValue;
    }
    const int tag = recordTag();
    const std::uint8_t* body = nullptr;
    switch (tag)
    {
    case 0:
        body = recordBody(1);
        return body == nullptr ? defaultValue : body[0] != 0 ? 1.0 : 0.0;
    case 1:
        body = recordBody(8);
        return body == nullptr ? defaultValue : static_cast<double>(static_cast<std::int64_t>(read64(body)));
    case 8:
        body = recordBody(8);
        return body == nullptr ? defaultValue : static_cast<double>(read64(body));
    case 2: {
        body = recordBody(8);
        if (body == nullptr)
            return defaultValue;
        const std::uint64_t bits = read64(body);
        double value = 0;
        std::memcpy(&value, &bits, 8);
        return value;
    }
    case 3: {
        try
        {
            SharedText text = asString("");
            double value = 0;
            return parseWholeDouble(text.narrowView(), value) ? value : defaultValue;
        }
        catch (const std::bad_alloc&)
        {
            return defaultValue;
        }
    }
    default:
        return defaultValue;
    }
}

BinaryJsonValue jsonParse(const char* text, std::size_t length, int mode, int depthBudget)
{
    if (mode != 0)
        return {};
    BinaryJsonDocument document = parseBinaryJson(text, length, depthBudget);
    if (document.buffer == nullptr)
        return {};
    return BinaryJsonValue(std::move(document.buffer), document.rootOffset, false);
}

}  // namespace corelib
