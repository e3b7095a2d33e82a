#pragma once

#include <cstdint>
#include <string>

#include "corelib/pki/verify/CatalogStoreInterface.h"

namespace corelib
{

// The catalogs of one folder: every "*.cat" file in it, in name order, searched for a file's Authenticode
// digest (for a file that is no PE image, compound file or catalog, the digest of all its bytes), SHA-256 first
// and SHA-1 only when no catalog lists the SHA-256 digest. The folder is listed when a
// lookup is prepared. Holds no per-file state, so one store may serve several verifications at once.
class DirectoryCatalogStore : public CatalogStoreInterface
{
public:
    static constexpr std::int64_t kMaxCatalogSize = 0xA00000;
    // A folder of more catalogs is searched through its first ones in name order only.
    static constexpr std::size_t kMaxCatalogs = 4096;

    explicit DirectoryCatalogStore(std::string folder) noexcept;

    std::int32_t findNextCatalog(IAuthStream* file, bool* found, wchar_t* path, std::uint64_t pathLength,
                                 void* lookup) noexcept override;
    // Packaged applications do not exist here: always 52 (not inside a package folder).
    std::int32_t findPackageCatalog(IAuthStream* file, bool* found, wchar_t* path, std::uint64_t pathLength,
                                    void* lookup) noexcept override;
    std::int32_t prepareLookup(IAuthStream* file, void** lookup) noexcept override;
    std::int32_t releaseLookup(void* lookup) noexcept override;

private:
    std::string m_folder;
};

}  // namespace corelib
