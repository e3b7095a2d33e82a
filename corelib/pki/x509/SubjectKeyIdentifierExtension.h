/*
 * Ties the shared key identifier handling to the subject key identifier's OID and declares the
 * step that reads the identifier from the parsed value.
 */
#pragma once

#include "corelib/pki/x509/KeyIdentifierExtension.h"

namespace corelib
{

class SubjectKeyIdentifierExtension : public KeyIdentifierExtension
{
public:
    static constexpr const char* kOid = "2.5.29.14";

    SubjectKeyIdentifierExtension() noexcept : KeyIdentifierExtension(kOid) {}
    ~SubjectKeyIdentifierExtension() override = default;

protected:
    bool ReadKeyIdentifier(ASN1& root) noexcept override;
};

}  // namespace corelib
