#pragma once

#include <cstdint>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CArrayNoThrow.h"

namespace corelib
{

// One GeneralName of an alternative-name list or of a name constraint, as its choice and its octets, sharing
// the certificate's buffer.
struct GeneralName
{
    // The choice numbers, which are also the context tags of the encoding.
    static constexpr std::uint8_t kOtherName = 0;
    static constexpr std::uint8_t kRfc822Name = 1;
    static constexpr std::uint8_t kDnsName = 2;
    static constexpr std::uint8_t kX400Address = 3;
    static constexpr std::uint8_t kDirectoryName = 4;
    static constexpr std::uint8_t kEdiPartyName = 5;
    static constexpr std::uint8_t kUri = 6;
    static constexpr std::uint8_t kIpAddress = 7;
    static constexpr std::uint8_t kRegisteredId = 8;

    std::uint8_t kind = kOtherName;
    // The text or address octets; for a directory name the whole encoding of its Name; for an other name the
    // value octets of its type identifier (what tells one other-name form from another); else the contents.
    ByteArray value;

    // False when the element is no GeneralName: a tag outside the choice, or one in the wrong form.
    static bool Read(ASN1* element, GeneralName& name) noexcept;
    // The names of a SEQUENCE OF GeneralName; false when any one is malformed.
    static bool ReadAll(ASN1* sequence, CArrayNoThrow<GeneralName>& names) noexcept;
};

}  // namespace corelib
