#pragma once

#include "corelib/pki/x509/KeyIdentifierExtension.h"

namespace corelib
{

class AuthorityKeyIdentifierExtension : public KeyIdentifierExtension
{
public:
    static constexpr const char* kOid = "2.5.29.35";

    AuthorityKeyIdentifierExtension() noexcept : KeyIdentifierExtension(kOid) {}
    ~AuthorityKeyIdentifierExtension() override = default;

protected:
    bool ReadKeyIdentifier(ASN1& root) noexcept override;
};

}  // namespace corelib
