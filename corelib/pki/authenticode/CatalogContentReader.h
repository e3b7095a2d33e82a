#pragma once

#include "corelib/pki/signedobj/ICatalogContentReader.h"

namespace corelib
{

// Catalog files read by the signed-data reader: a signedData ContentInfo around a certificate trust list.
class CatalogContentReader : public ICatalogContentReader
{
public:
    std::int32_t readCatalog(const ByteArray& der, bool* hasSigners, IHashAlgorithm* hash) noexcept override;
};

}  // namespace corelib
