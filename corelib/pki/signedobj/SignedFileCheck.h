#pragma once

#include <cstdint>

#include "corelib/pki/signedobj/IAuthenticodeSignatureReader.h"
#include "corelib/pki/signedobj/ICatalogContentReader.h"
#include "corelib/pki/signedobj/SignedObjectProvider.h"

namespace corelib
{

// The signed object for a file, chosen by its first bytes ("MZ" a PE image, the compound-file signature an
// installer package, a DER SEQUENCE a catalog) and recognised by it; null when none fits. The caller
// deletes it; the catalog reader must outlive it.
SignedObjectProvider* createSignedObjectProvider(IAuthStream* stream, ICatalogContentReader* catalogReader) noexcept;

// The file's signature read, taken apart, its file digest recomputed and compared, then its signer checked.
// 0 trusted; 2 the file's digest differs from the signed one; 21 a null stream; 47 no signed object of a
// known kind; 12 no hash object; or the status of the step that failed.
std::int32_t checkSignedFile(IAuthStream* stream, IAuthenticodeSignatureReader& signatureReader,
                             ICatalogContentReader* catalogReader) noexcept;

}  // namespace corelib
