#pragma once

#include "corelib/pki/containers/CArrayNoThrow.h"
#include "corelib/pki/x509/GeneralName.h"
#include "corelib/pki/x509/X509Extension.h"

namespace corelib
{

// The subject's alternative names, which name constraints of the authorities above are applied to.
class SubjectAltNameExtension : public X509Extension
{
public:
    static constexpr const char* kOid = "2.5.29.17";

    ~SubjectAltNameExtension() override = default;
    bool DecodeValue() noexcept override;

    const CArrayNoThrow<GeneralName>& GetNames() const noexcept { return m_names; }

protected:
    void OnCopied() noexcept override;

private:
    CArrayNoThrow<GeneralName> m_names;
};

}  // namespace corelib
