#pragma once

#include <cstdint>
#include <string>

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CArrayNoThrow.h"
#include "corelib/pki/containers/CountedPtr.h"

namespace corelib
{

// One BER/DER element. Reading splits the input into a tree of views on the input's buffer, copying no
// contents, and expands constructed elements on first access. What hostile input can make it do is bounded:
// every header is checked against the octets that remain, and one decode pass goes at most 1024 levels deep
// on a heap stack, never by recursion.
class ASN1
{
public:
    static constexpr std::uint8_t kModified = 0x01;
    static constexpr std::uint8_t kIndefinite = 0x02;
    static constexpr std::uint8_t kChildrenKnown = 0x04;
    static constexpr std::uint8_t kInvalid = 0x08;
    static constexpr std::uint64_t kMaxDepth = 1024;

    ASN1() noexcept = default;
    explicit ASN1(std::uint8_t tag) noexcept;
    ASN1(std::uint8_t tag, const ByteArray& value) noexcept;
    ASN1(const ASN1& other) noexcept;
    ASN1& operator=(const ASN1& other) noexcept;
    ~ASN1();

    static CountedPtr<ASN1> Parse(const ByteArray& bytes, bool deep) noexcept;

    std::uint8_t GetTag() const noexcept { return m_tag; }
    std::uint8_t GetFlags() const noexcept { return m_flags; }
    std::int64_t GetChildCount() noexcept;
    // Unchecked: callers check the index against GetChildCount.
    ASN1* GetChild(std::int64_t index) noexcept { return &m_children[index]; }
    ASN1* GetChildOfType(std::int64_t index, std::uint8_t expectedTag) noexcept;
    bool HasChild(std::int64_t index) noexcept;
    bool EnsureDecoded(bool deep) noexcept;
    const ByteArray& GetValue() noexcept;
    std::int64_t GetValueLength() const noexcept { return m_value.GetLength(); }
    const ByteArray& GetEncoding() noexcept;
    bool IsValid() const noexcept { return (m_flags & kInvalid) == 0; }
    bool IsConstructed() const noexcept { return (m_tag & 0x20) != 0; }
    bool Equals(ASN1& other) noexcept;
    bool ValueEquals(const ByteArray& bytes) const noexcept { return m_value.Equals(bytes); }
    bool ValueEquals(std::int64_t length, const void* bytes) const noexcept
    {
        return m_value.EqualsBytes(length, bytes);
    }
    bool GetInteger(std::int32_t* out) const noexcept;

    bool CopyFrom(const ASN1& other) noexcept;
    bool AddChild(const ASN1& child) noexcept;
    bool Encode(ByteArray& target, std::int64_t position) noexcept;
    std::uint64_t GetEncodedSize() noexcept;
    std::uint64_t GetContentSize() noexcept;

    // Object identifiers as dotted text. With a null buffer the text length (without the terminator) is
    // stored in length; otherwise length is the buffer's capacity.
    bool FormatOid(char* buffer, std::uint64_t* length) const noexcept;
    bool FormatOidW(wchar_t* buffer, std::uint64_t* length) const noexcept;
    bool GetOidText(std::string& text) const noexcept;

    // Wide dotted text in a new buffer from malloc; on success the old string is freed and replaced.
    bool GetOidTextW(wchar_t** text) const noexcept;
    // The short name ("CN", "O"...) of an attribute type identifier, or null.
    const wchar_t* GetAttributeShortName() const noexcept;
    // Appends the string value as text to a zero-terminated buffer of capacity characters; with quote set,
    // a text holding one of ,+"\<>; or starting or ending with a space is enclosed in quotation marks.
    bool AppendValueText(wchar_t* buffer, std::uint64_t capacity, bool quote) const noexcept;

    // UTCTime or GeneralizedTime, told apart by the value's length (the tag is not checked), as seconds since
    // 1970-01-01 00:00:00 UTC.
    bool GetTime(std::int64_t* seconds) const noexcept;
    // A GeneralizedTime, which may carry a fraction of a second.
    bool GetGeneralizedTime(std::int64_t* seconds) const noexcept;

private:
    bool Decode(bool deep) noexcept;
    bool decodeIfNeeded() noexcept;

    std::uint8_t m_tag = 0;
    std::uint8_t m_flags = kChildrenKnown;
    ByteArray m_value;
    ByteArray m_encoding;
    CArrayNoThrow<ASN1> m_children;
};

// The attributes a name must carry, for MatchName: count pairs of attribute name and expected value.
struct NameMatchList
{
    std::uint32_t count = 0;
    const wchar_t* const* pairs = nullptr;  // 2 x count strings: name, value, name, value...
};

// Result codes of MatchName.
enum NameMatchResult : std::int32_t
{
    NameMatchNothingToCompare = 1,
    NameMatchMalformed = 2,
    NameMatchOutOfMemory = 3,
    NameMatchDiffers = 4,
    NameMatchWithMore = 6,
    NameMatchExact = 7,
};

// A Name (SEQUENCE OF RDN) as display text, "CN=x, O=y", in a buffer from malloc that the caller frees;
// reverse takes the RDNs from last to first. The output stays null on failure.
bool FormatNameW(ASN1* name, wchar_t** text, bool reverse) noexcept;
// Compares the first attribute of each RDN of a Name against the list.
std::int32_t MatchName(ASN1* name, const NameMatchList* list) noexcept;
// Appends text when it fits in capacity characters with its terminator: 0, else 34 and nothing appended.
std::int32_t AppendWideChecked(wchar_t* buffer, std::uint64_t capacity, const wchar_t* text) noexcept;

// Encodes dotted text as a DER OBJECT IDENTIFIER (06, length, contents).
bool EncodeOid(const char* text, ByteArray& output) noexcept;

}  // namespace corelib
