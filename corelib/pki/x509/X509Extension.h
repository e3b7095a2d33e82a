#pragma once

#include <string>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CountedPtr.h"

namespace corelib
{

// One certificate extension as read: its identifier text, its critical flag and its still undecoded value
// octets (shared with the certificate's buffer). The typed extensions decode the value on demand.
class X509Extension
{
public:
    X509Extension() noexcept = default;
    // Copies the identifier and the flag and shares the value; nothing is decoded.
    X509Extension(const X509Extension& other) noexcept;
    X509Extension& operator=(const X509Extension&) = delete;
    virtual ~X509Extension() = default;

    virtual bool DecodeValue() noexcept { return true; }
    virtual bool Validate() noexcept { return true; }

    // A generic extension from an Extension element; empty when the element is malformed.
    static CountedPtr<X509Extension> Create(ASN1* element) noexcept;
    // A typed object made from a generic one, set up as the typed class's constructor wants but not decoded.
    template <typename T>
    static CountedPtr<T> MakeTyped(const X509Extension& generic) noexcept
    {
        CountedPtr<T> typed = MakeCounted<T>();
        if (!typed || !typed->CopyBase(generic))
            return {};
        static_cast<X509Extension*>(typed.get())->OnCopied();
        return typed;
    }

    const ByteArray& GetValue() const noexcept { return m_value; }
    const std::string& GetOid() const noexcept { return m_oid; }
    bool IsCritical() const noexcept { return m_critical; }

    bool CopyBase(const X509Extension& other) noexcept;
    bool SetBase(const char* oid, const ByteArray& value, bool critical) noexcept;

protected:
    // What a typed constructor does after the generic part was copied.
    virtual void OnCopied() noexcept {}

private:
    bool Decode(ASN1* element) noexcept;

    ByteArray m_value;
    std::string m_oid;
    bool m_critical = false;
};

}  // namespace corelib
