#pragma once

#include "corelib/pki/containers/CArrayNoThrow.h"
#include "corelib/pki/x509/GeneralName.h"
#include "corelib/pki/x509/X509Extension.h"

namespace corelib
{

// The name spaces an authority may issue into: the subtrees the names below it must fall in (permitted) and
// those they must not (excluded).
class NameConstraintsExtension : public X509Extension
{
public:
    static constexpr const char* kOid = "2.5.29.30";

    struct Subtree
    {
        GeneralName base;
        // Only a minimum of 0 and no maximum are defined for certificates; a subtree with other bounds cannot
        // be checked and refuses the names of its kind.
        bool boundsUsable = true;
    };

    ~NameConstraintsExtension() override = default;
    bool DecodeValue() noexcept override;

    const CArrayNoThrow<Subtree>& GetPermitted() const noexcept { return m_permitted; }
    const CArrayNoThrow<Subtree>& GetExcluded() const noexcept { return m_excluded; }

protected:
    void OnCopied() noexcept override;

private:
    static bool readSubtrees(ASN1* element, CArrayNoThrow<Subtree>& subtrees) noexcept;

    CArrayNoThrow<Subtree> m_permitted;
    CArrayNoThrow<Subtree> m_excluded;
};

}  // namespace corelib
