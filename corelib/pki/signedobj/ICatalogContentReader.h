#pragma once

#include <cstdint>

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/hash/IHashAlgorithm.h"

namespace corelib
{

// The PKCS #7 reading a catalog file needs, provided by the library's signed-data reader.
class ICatalogContentReader
{
public:
    virtual ~ICatalogContentReader() = default;

    // Takes the file's bytes as a ContentInfo. 9 when they are none or not of type signedData
    // ("1.2.840.113549.1.7.2"); 16 when the content is no SignedData or encapsulates no certificate trust
    // list ("1.3.6.1.4.1.311.10.1"); else 0 with hasSigners telling whether it has signer information. With a
    // hash object, that is then restarted and finished over the contents octets of the SEQUENCE carried
    // in the encapsulated content; 15 when that fails.
    virtual std::int32_t readCatalog(const ByteArray& der, bool* hasSigners, IHashAlgorithm* hash) noexcept = 0;
};

}  // namespace corelib
