/*
 * Decodes a name constraints value into two subtree lists, one permitted and one excluded.
 * DecodeValue checks the outer shape and hands each list it finds to readSubtrees, which fills one
 * entry per subtree. The lists are meaningful only after DecodeValue has returned true, since a
 * failed decode can stop halfway through filling them.
 */
#include "corelib/pki/x509/NameConstraintsExtension.h"

namespace corelib
{

void NameConstraintsExtension::OnCopied() noexcept
{
    SetBase(kOid, GetValue(), IsCritical());
}

bool NameConstraintsExtension::DecodeValue() noexcept
{
    // Both lists are emptied first, so a list absent from the new value does not keep subtrees of
    // an earlier decode.
    m_permitted.SetSize(0);
    m_excluded.SetSize(0);
    CountedPtr<ASN1> root = ASN1::Parse(GetValue(), true);
    if (!root || root->GetTag() != 0x30)
        return false;
    // permittedSubtrees [0] and excludedSubtrees [1], each optional, in that order.
    const std::int64_t count = root->GetChildCount();
    if (count > 2)
        return false;
    std::int64_t next = 0;
    if (next < count && root->GetChild(next)->GetTag() == 0xA0)
    {
        if (!readSubtrees(root->GetChild(next), m_permitted))
            return false;
        ++next;
    }
    if (next < count && root->GetChild(next)->GetTag() == 0xA1)
    {
        if (!readSubtrees(root->GetChild(next), m_excluded))
            return false;
        ++next;
    }
    // A child that fits neither step, such as a repeated tag or the two lists in reverse order,
    // leaves next below count and fails the decode.
    return next == count;
}

bool NameConstraintsExtension::readSubtrees(ASN1* element, CArrayNoThrow<Subtree>& subtrees) noexcept
{
    const std::int64_t count = element->GetChildCount();
    if (!subtrees.SetSize(count))
        return false;
    for (std::int64_t i = 0; i < count; ++i)
    {
        // GeneralSubtree: base, minimum [0] DEFAULT 0, maximum [1] OPTIONAL.
        ASN1* subtree = element->GetChild(i);
        const std::int64_t parts = subtree->GetTag() == 0x30 ? subtree->GetChildCount() : 0;
        if (parts < 1 || parts > 3 || !GeneralName::Read(subtree->GetChild(0), subtrees[i].base))
            return false;
        std::int64_t next = 1;
        bool usable = true;
        if (next < parts && subtree->GetChild(next)->GetTag() == 0x80)
        {
            const ByteArray& minimum = subtree->GetChild(next)->GetValue();
            if (minimum.GetLength() == 0)
                return false;
            // One zero octet equals the default. A minimum of 1 keeps the subtree but marks its
            // bounds unusable, as does a maximum of whatever value.
            usable = minimum.GetLength() == 1 && minimum.GetAt(0) == 0;
            ++next;
        }
        if (next < parts && subtree->GetChild(next)->GetTag() == 0x81)
        {
            if (subtree->GetChild(next)->GetValueLength() == 0)
                return false;
            usable = false;
            ++next;
        }
        if (next != parts)
            return false;
        subtrees[i].boundsUsable = usable;
    }
    return true;
}

}  // namespace corelib
