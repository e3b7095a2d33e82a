#pragma once

#include <cstdint>

#include "corelib/pki/verify/IAuthStream.h"

namespace corelib
{

// The store of catalogs a file's hash may be listed in. Every operation answers a status of the verifier's
// table (0 for success); the lookup record is the store's own, passed back to it unchanged.
class CatalogStoreInterface
{
public:
    virtual std::int32_t findNextCatalog(IAuthStream* file, bool* found, wchar_t* path, std::uint64_t pathLength,
                                         void* lookup) noexcept = 0;
    virtual std::int32_t findPackageCatalog(IAuthStream* file, bool* found, wchar_t* path, std::uint64_t pathLength,
                                            void* lookup) noexcept = 0;
    virtual std::int32_t prepareLookup(IAuthStream* file, void** lookup) noexcept = 0;
    virtual std::int32_t releaseLookup(void* lookup) noexcept = 0;
    virtual ~CatalogStoreInterface() = default;
};

}  // namespace corelib
