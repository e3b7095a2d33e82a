/*
 * Looks up an extension by its type's identifier, converts it to that type and decodes it,
 * reporting the outcome in two flags. Callers test present first, then decoded, and read the
 * object's values after both. The named helpers fix the type for the extensions the path checks
 * ask about.
 */
#pragma once

#include "corelib/pki/chain/CTPoisonExtension.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/x509/BasicConstraintsExtension.h"
#include "corelib/pki/x509/ExtendedKeyUsageExtension.h"
#include "corelib/pki/x509/KeyUsageExtension.h"
#include "corelib/pki/x509/X509Certificate.h"

namespace corelib
{

// A certificate's extension of one kind, looked up and decoded: present and decoded are told apart, so that
// a malformed extension is not mistaken for an absent one.
template <typename T>
struct TypedExtension
{
    bool present = false;
    bool decoded = false;
    CountedPtr<T> object;

    static TypedExtension Of(X509Certificate* certificate) noexcept
    {
        TypedExtension result;
        if (certificate == nullptr)
            return result;
        CountedPtr<X509ExtensionCollection> extensions = certificate->GetExtensions();
        if (!extensions || !extensions->Contains(T::kOid))
            return result;
        CountedPtr<X509Extension> generic = extensions->Find(T::kOid);
        if (!generic)
            return result;
        result.object = X509Extension::MakeTyped<T>(*generic);
        if (!result.object)
            return result;
        // present is set once the object exists, so a caller that sees it may dereference object.
        // A value that does not decode leaves present true and decoded false.
        result.present = true;
        result.decoded = result.object->DecodeValue();
        return result;
    }
};

inline TypedExtension<BasicConstraintsExtension> GetBasicConstraints(X509Certificate* certificate) noexcept
{
    return TypedExtension<BasicConstraintsExtension>::Of(certificate);
}

inline TypedExtension<KeyUsageExtension> GetKeyUsage(X509Certificate* certificate) noexcept
{
    return TypedExtension<KeyUsageExtension>::Of(certificate);
}

inline TypedExtension<ExtendedKeyUsageExtension> GetExtendedKeyUsage(X509Certificate* certificate) noexcept
{
    return TypedExtension<ExtendedKeyUsageExtension>::Of(certificate);
}

inline bool HasCTPoison(X509Certificate* certificate) noexcept
{
    // Presence alone decides here; whether the value decodes makes no difference.
    return TypedExtension<CTPoisonExtension>::Of(certificate).present;
}

}  // namespace corelib
