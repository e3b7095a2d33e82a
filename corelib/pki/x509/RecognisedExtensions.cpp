#include "corelib/pki/x509/RecognisedExtensions.h"

#include <cstring>

#include "corelib/pki/x509/AuthorityKeyIdentifierExtension.h"
#include "corelib/pki/x509/BasicConstraintsExtension.h"
#include "corelib/pki/x509/ExtendedKeyUsageExtension.h"
#include "corelib/pki/x509/KeyUsageExtension.h"
#include "corelib/pki/x509/NameConstraintsExtension.h"
#include "corelib/pki/x509/SubjectAltNameExtension.h"
#include "corelib/pki/x509/SubjectKeyIdentifierExtension.h"

namespace corelib
{

namespace
{

// Certificate policies, policy mappings and constraints, and the authority information access are not here:
// the path checks do not process policies, and the access locations only serve to fetch a missing issuer.
// The transparency poison is not here either: it marks a precertificate, which the chain refuses outright.
constexpr const char* kRecognised[] = {
    BasicConstraintsExtension::kOid,       KeyUsageExtension::kOid,
    ExtendedKeyUsageExtension::kOid,       SubjectKeyIdentifierExtension::kOid,
    AuthorityKeyIdentifierExtension::kOid, NameConstraintsExtension::kOid,
    SubjectAltNameExtension::kOid,
};

}  // namespace

bool RecognisedExtensions::IsRecognised(const char* oid) noexcept
{
    if (oid == nullptr)
        return false;
    for (const char* known : kRecognised)
    {
        if (std::strcmp(known, oid) == 0)
            return true;
    }
    return false;
}

bool RecognisedExtensions::HasUnrecognisedCritical(X509Certificate* certificate) noexcept
{
    if (certificate == nullptr)
        return false;
    CountedPtr<X509ExtensionCollection> extensions = certificate->GetExtensions();
    if (!extensions)
        return false;
    for (std::int64_t i = 0; i < extensions->GetSize(); ++i)
    {
        const CountedPtr<X509Extension> extension = extensions->GetAt(i);
        if (extension && extension->IsCritical() && !IsRecognised(extension->GetOid().c_str()))
            return true;
    }
    return false;
}

}  // namespace corelib
