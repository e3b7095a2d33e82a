// Time values of ASN1 elements.
#include <cstring>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/asn1/DateTimePattern.h"

namespace corelib
{

namespace
{

// Time values are short; anything longer than this is no time the library reads.
constexpr std::int64_t kMaxTimeText = 64;

bool timeTextOf(const ByteArray& value, char (&text)[kMaxTimeText + 1])
{
    if (value.GetLength() > kMaxTimeText)
        return false;
    if (value.GetLength() > 0)
        std::memcpy(text, value.GetData(), static_cast<std::size_t>(value.GetLength()));
    text[value.GetLength()] = '\0';
    return true;
}

}  // namespace

bool ASN1::GetTime(std::int64_t* seconds) const noexcept
{
    const char* pattern = nullptr;
    switch (m_value.GetLength())
    {
    case 11:
        pattern = "yyMMddHHmmZ";
        break;
    case 13:
    case 17:
        pattern = "yyMMddHHmmssZ";
        break;
    case 15:
        pattern = "yyyyMMddHHmmssZ";
        break;
    default:
        return false;
    }
    char text[kMaxTimeText + 1];
    return timeTextOf(m_value, text) && parseDateTimePattern(pattern, text, seconds);
}

bool ASN1::GetGeneralizedTime(std::int64_t* seconds) const noexcept
{
    char text[kMaxTimeText + 1];
    return timeTextOf(m_value, text) && parseDateTimePattern("yyyyMMddHHmmssZ", text, seconds);
}

}  // namespace corelib
