/*
 * Accepts bytes that are signed data wrapped around a certificate trust list, and can report
 * whether there is a signer and hash the content. Both outputs are optional: a null pointer skips
 * that step.
 */
#include "corelib/pki/authenticode/CatalogContentReader.h"

#include "corelib/pki/pkcs7/ContentInfo.h"
#include "corelib/pki/pkcs7/SignedData.h"

namespace corelib
{

std::int32_t CatalogContentReader::readCatalog(const ByteArray& der, bool* hasSigners, IHashAlgorithm* hash) noexcept
{
    CountedPtr<CPKCS7::ContentInfo> info = CPKCS7::ContentInfo::FromBytes(der, false);
    if (!info || info->GetContentType() != CPKCS7::kSignedDataOid)
        return 9;
    CountedPtr<CPKCS7::SignedData> data = CPKCS7::SignedData::FromBytes(info->GetContent(), true);
    if (!data || !data->GetContentInfo() || data->GetContentInfo()->GetContentType() != CPKCS7::kTrustListOid)
        return 16;
    // Set before hashing, so it is filled even when the call returns 15.
    if (hasSigners != nullptr)
        *hasSigners = static_cast<bool>(data->GetSignerInfo());
    if (hash != nullptr && !data->HashContent(hash, 0x30))
        return 15;
    return 0;
}

}  // namespace corelib
