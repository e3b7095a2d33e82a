#pragma once

#include "corelib/runtime/BinaryJsonReader.h"
#include "corelib/runtime/SharedText.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace corelib
{

class CBuffer;

// A handle on one record of a binary JSON image; copies share the document. Every read of the image is
// bounded by the buffer: a record that does not fit reads as a missing value, and conversions of anything
// else than what they expect answer the caller's default.
class BinaryJsonValue
{
public:
    BinaryJsonValue() = default;
    BinaryJsonValue(std::shared_ptr<const CBuffer> document, std::uint32_t offset, bool wide = false);

    // A text literal (used for keys); the text is not copied and must outlive the value.
    static BinaryJsonValue keyLiteral(std::string_view text);

    BinaryJsonValue member(const BinaryJsonValue& key) const;
    BinaryJsonValue member(std::string_view key) const { return member(keyLiteral(key)); }

    bool isBool() const noexcept { return recordTag() == 0; }
    bool isDouble() const noexcept { return recordTag() == 2; }
    bool isNull() const noexcept { return recordTag() == 6; }
    bool isObject() const noexcept { return recordTag() == 5; }
    bool isMissing() const noexcept;

    SharedText asString(std::string_view defaultText) const;
    SharedText asWideString(std::u16string_view defaultText) const;
    std::int64_t asInt(std::int64_t defaultValue) const;
    double asDouble(double defaultValue) const;

    std::uint32_t offset() const noexcept { return m_offset; }

private:
    // The record's tag, or -1 for literals, missing values and records outside the image.
    int recordTag() const noexcept;
    // The record's bytes after the tag, when `size` of them lie inside the image.
    const std::uint8_t* recordBody(std::uint64_t size) const noexcept;
    // A string record's text (UTF-8 bytes, or UTF-16 units in wide documents), bounded by the image.
    bool recordText(const std::uint8_t*& bytes, std::uint32_t& length) const noexcept;
    // The text a literal or a string record holds, in the document's own width; none for other values.
    std::optional<SharedText> storedText() const;
    // The number or boolean text of a record, for the string conversions.
    bool scalarText(std::string& out) const;

    std::shared_ptr<const CBuffer> m_document;
    std::uint32_t m_offset = kJsonMissingOffset;
    bool m_numberLiteral = false;
    bool m_textLiteral = false;
    bool m_wide = false;
    std::uint64_t m_numberPayload = 0;
    SharedText m_text;
};

// Parses the text into a document and answers its root value; a missing value when it does not parse.
// Mode 0 is the only mode.
BinaryJsonValue jsonParse(const char* text, std::size_t length, int mode, int depthBudget);

// The shortest text that reads back to the same double: fixed or exponent form, whichever is shorter.
std::string jsonDoubleText(double value);

}  // namespace corelib
