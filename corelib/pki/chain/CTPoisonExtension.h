#pragma once

#include "corelib/pki/x509/X509Extension.h"

namespace corelib
{

// The certificate-transparency poison: a precertificate, which no verifier may accept as a certificate.
class CTPoisonExtension : public X509Extension
{
public:
    static constexpr const char* kOid = "1.3.6.1.4.1.11129.2.4.3";

    ~CTPoisonExtension() override = default;
    bool DecodeValue() noexcept override;
};

}  // namespace corelib
