#include "corelib/pki/chain/CTPoisonExtension.h"

namespace corelib
{

bool CTPoisonExtension::DecodeValue() noexcept
{
    CountedPtr<ASN1> root = ASN1::Parse(GetValue(), true);
    return root && root->GetTag() == 0x05;
}

}  // namespace corelib
