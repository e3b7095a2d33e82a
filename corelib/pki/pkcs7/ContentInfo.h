#pragma once

#include <cstdint>
#include <string>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CountedPtr.h"

namespace corelib::CPKCS7
{

inline constexpr const char* kSignedDataOid = "1.2.840.113549.1.7.2";
inline constexpr const char* kTrustListOid = "1.3.6.1.4.1.311.10.1";
inline constexpr const char* kContentTypeAttributeOid = "1.2.840.113549.1.9.3";
inline constexpr const char* kMessageDigestAttributeOid = "1.2.840.113549.1.9.4";
inline constexpr const char* kTimeStampTokenInfoOid = "1.2.840.113549.1.9.16.1.4";

// A ContentInfo: the content type and the whole [0] EXPLICIT content element (empty when absent).
class ContentInfo
{
public:
    static CountedPtr<ContentInfo> FromBytes(const ByteArray& bytes, bool deep) noexcept;
    static CountedPtr<ContentInfo> FromNode(ASN1* element) noexcept;

    const std::string& GetContentType() const noexcept { return m_contentType; }
    const ByteArray& GetContent() const noexcept { return m_content; }
    // Where the ContentInfo ends within the buffer it was read from.
    std::int64_t GetEndPosition() const noexcept { return m_endPosition; }

private:
    std::string m_contentType;
    ByteArray m_content;
    std::int64_t m_endPosition = 0;
};

// The contents octets of the element inside a [0] wrapper; with expectedTag not 0 the inner element must
// carry that tag. False unless the inner element fits inside the wrapper.
bool LocateContent(const ByteArray& wrapper, std::uint8_t expectedTag, std::int64_t* start,
                   std::int64_t* length) noexcept;

}  // namespace corelib::CPKCS7
