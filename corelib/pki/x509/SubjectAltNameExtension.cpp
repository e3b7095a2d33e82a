/*
 * Decodes the subject's alternative names into a list that is emptied first, so a repeated decode
 * replaces the earlier names.
 */
#include "corelib/pki/x509/SubjectAltNameExtension.h"

namespace corelib
{

void SubjectAltNameExtension::OnCopied() noexcept
{
    SetBase(kOid, GetValue(), IsCritical());
}

bool SubjectAltNameExtension::DecodeValue() noexcept
{
    m_names.SetSize(0);
    CountedPtr<ASN1> root = ASN1::Parse(GetValue(), true);
    return root && GeneralName::ReadAll(root.get(), m_names);
}

}  // namespace corelib
