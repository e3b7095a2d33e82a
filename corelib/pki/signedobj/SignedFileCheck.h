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

// The buffer hashStreamBytes reads through holds this many bytes.
constexpr std::uint32_t kStreamHashChunk = 65536;

// Feeds count bytes from the stream's position to the hash object, read in chunks into the buffer: 0, or 19
// when the stream ends or fails first.
std::int32_t hashStreamBytes(IAuthStream* stream, IHashAlgorithm* hash, std::uint8_t* buffer,
                             std::uint64_t count) noexcept;

// The digest a catalog lists for the file, finished in the hash object: the digest its signed object covers
// (a PE image's image digest, a compound file's streams, a catalog's trust list), and for a file of no such kind,
// which cannot carry a signature of its own, the digest of all its bytes. 18 a null argument, 12 out of memory,
// 49 a seek failure, 19 a short read, or the signed object's status.
std::int32_t computeCatalogDigest(IAuthStream* stream, IHashAlgorithm* hash,
                                  ICatalogContentReader* catalogReader) noexcept;

// The file's signature read, taken apart, its file digest recomputed and compared, then its signer checked.
// 0 trusted; 2 the file's digest differs from the signed one; 21 a null stream; 47 no signed object of a
// known kind; 12 no hash object; or the status of the step that failed.
std::int32_t checkSignedFile(IAuthStream* stream, IAuthenticodeSignatureReader& signatureReader,
                             ICatalogContentReader* catalogReader) noexcept;

}  // namespace corelib
