/*
 * Helpers for merging and comparing module records; digests the target already has are kept, even
 * when the source's differ.
 */
#include "db/access/ModuleRecordMerge.h"

#include <algorithm>

namespace da
{

bool fillMissingDigests(const utils::UniqueModuleIdentifier& source, utils::UniqueModuleIdentifier& target)
{
    bool copied = false;
    if (!target.sha1 && source.sha1)
    {
        target.sha1 = source.sha1;
        copied = true;
    }
    if (!target.sha256 && source.sha256)
    {
        target.sha256 = source.sha256;
        copied = true;
    }
    return copied;
}

bool equalsNameAndSet(const std::optional<MachoFileSignatureInfo>& a, const std::optional<MachoFileSignatureInfo>& b)
{
    if (!a || !b)
        return !a && !b;
    // The size check must come first, because this std::equal form would read past the end of a
    // shorter second set.
    return a->userId == b->userId && a->signerCommonNames.size() == b->signerCommonNames.size() &&
           std::equal(a->signerCommonNames.begin(), a->signerCommonNames.end(), b->signerCommonNames.begin());
}

}  // namespace da
