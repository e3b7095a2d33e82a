#pragma once

#include <cstdint>

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/x509/X509Extension.h"

namespace corelib
{

class SubjectKeyIdentifierExtension : public X509Extension
{
public:
    static constexpr const char* kOid = "2.5.29.14";
    static constexpr std::int32_t kPresent = 0x1;
    static constexpr std::int32_t kInvalid = static_cast<std::int32_t>(0x80000000u);

    ~SubjectKeyIdentifierExtension() override = default;
    bool DecodeValue() noexcept override;

    // False when the extension is invalid or holds no key identifier; else out shares its octets.
    bool GetKeyIdentifier(ByteArray& out) const noexcept;
    std::int32_t GetStatus() const noexcept { return m_status; }

protected:
    // An object of another identifier is invalid; otherwise it is decoded at once.
    void OnCopied() noexcept override;

private:
    ByteArray m_keyIdentifier;
    std::int32_t m_status = 0;
};

}  // namespace corelib
