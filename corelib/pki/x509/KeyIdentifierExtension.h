#pragma once

#include <cstdint>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/x509/X509Extension.h"

namespace corelib
{

// What the subject's and the authority's key identifier extensions share: the identifier's octets, a status
// and the check of the object identifier. The final class reads its own value form.
class KeyIdentifierExtension : public X509Extension
{
public:
    static constexpr std::int32_t kPresent = 0x1;
    static constexpr std::int32_t kInvalid = static_cast<std::int32_t>(0x80000000u);

    ~KeyIdentifierExtension() override = default;
    bool DecodeValue() noexcept override;

    // False when the extension is invalid or holds no key identifier; else out shares its octets.
    bool GetKeyIdentifier(ByteArray& out) const noexcept;
    std::int32_t GetStatus() const noexcept { return m_status; }

protected:
    explicit KeyIdentifierExtension(const char* oid) noexcept : m_oid(oid) {}

    // An object of another identifier is invalid; otherwise it is decoded at once.
    void OnCopied() noexcept override;
    // False when the parsed value is malformed; calls SetKeyIdentifier when it holds one.
    virtual bool ReadKeyIdentifier(ASN1& root) noexcept = 0;
    void SetKeyIdentifier(const ByteArray& identifier) noexcept;

private:
    const char* m_oid;
    ByteArray m_keyIdentifier;
    std::int32_t m_status = 0;
};

}  // namespace corelib
