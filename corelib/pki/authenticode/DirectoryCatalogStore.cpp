/*
 * Finds the catalogs of a folder that list a file's digest. prepareLookup computes the file's
 * SHA-1 and SHA-256 digests and lists the folder into a record that the caller holds as an opaque
 * pointer. findNextCatalog then loads and parses the listed catalogs as it goes and gives one
 * match per call until it reports none. The search position lives in that record, so two threads
 * must not advance the same lookup, and releaseLookup has to end it.
 */
#include "corelib/pki/authenticode/DirectoryCatalogStore.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include "corelib/pki/authenticode/CatalogContentReader.h"
#include "corelib/pki/hash/ParallelHashAlgorithm.h"
#include "corelib/pki/pkcs7/ContentInfo.h"
#include "corelib/pki/pkcs7/MSCatalog.h"
#include "corelib/pki/pkcs7/SignedData.h"
#include "corelib/pki/signedobj/SignedFileCheck.h"

namespace corelib
{

namespace
{

// One file's lookup: its two digests, the catalogs of the folder and how far the search has come.
struct DirectoryCatalogLookup
{
    std::uint8_t sha1[20] = {};
    std::uint8_t sha256[32] = {};
    std::vector<std::filesystem::path> catalogs;
    // Index of the first catalog not yet tried in the current mode.
    std::size_t next = 0;
    // 0 not searched yet, else the digest type being searched with.
    std::int32_t mode = 0;
};

// Loads the whole file or answers false. The size is checked before the buffer is allocated, so a
// file above kMaxCatalogSize (0xA00000, 10 MiB) costs no memory, and an empty file is refused.
bool readCatalogFile(const std::filesystem::path& path, ByteArray& bytes) noexcept
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0 || size > static_cast<std::uintmax_t>(DirectoryCatalogStore::kMaxCatalogSize))
        return false;
    if (!bytes.SetSize(static_cast<std::int64_t>(size)))
        return false;
    try
    {
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.GetData()), static_cast<std::streamsize>(size));
        // The count also catches a file that shrank after its size was taken, or one that did not
        // open: that reads 0 bytes, while size is at least 1 here.
        return in.gcount() == static_cast<std::streamsize>(size);
    }
    catch (...)
    {
        return false;
    }
}

// Whether the catalog file lists the digest; unreadable catalogs list nothing.
bool catalogLists(const std::filesystem::path& path, HashAlgorithm::HashAlgorithmType type, const std::uint8_t* digest,
                  std::uint64_t length) noexcept
{
    ByteArray bytes;
    if (!readCatalogFile(path, bytes))
        return false;
    CountedPtr<CPKCS7::ContentInfo> info = CPKCS7::ContentInfo::FromBytes(bytes, false);
    if (!info || info->GetContentType() != CPKCS7::kSignedDataOid)
        return false;
    CountedPtr<CPKCS7::SignedData> data = CPKCS7::SignedData::FromBytes(info->GetContent(), true);
    if (!data || !data->GetContentInfo() || data->GetContentInfo()->GetContentType() != CPKCS7::kTrustListOid)
        return false;
    bool found = false;
    return CPKCS7::MSCatalog::FindMember(data->GetContentInfo()->GetContent(), type, digest, length, &found) == 0 &&
           found;
}

// A missing folder is no failure: the loop does not run, the list stays empty and the lookup later
// finds nothing. False comes only from an exception, such as running out of memory. The extension
// is compared case-sensitively, so "A.CAT" is not listed.
bool listCatalogs(const std::string& folder, std::vector<std::filesystem::path>& out) noexcept
{
    try
    {
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        {
            if (it->path().extension() == ".cat" && it->is_regular_file(error))
                out.push_back(it->path());
        }
        // Directory iteration has no defined order, so sorting must come before the cut for the
        // same catalogs to be kept on each run.
        std::sort(out.begin(), out.end());
        if (out.size() > DirectoryCatalogStore::kMaxCatalogs)
            out.resize(DirectoryCatalogStore::kMaxCatalogs);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// Copies at most length - 1 characters and ends them with a null: a length of 8 leaves room for 7.
// The length must not be 0, or the subtraction would wrap; findNextCatalog rejects that
// beforehand. A path that cannot be converted becomes an empty string.
void copyPath(const std::filesystem::path& path, wchar_t* buffer, std::uint64_t length) noexcept
{
    std::wstring text;
    try
    {
        text = path.wstring();
    }
    catch (...)
    {
        text.clear();
    }
    const std::uint64_t count = std::min<std::uint64_t>(text.size(), length - 1);
    std::copy_n(text.data(), count, buffer);
    buffer[count] = L'\0';
}

}  // namespace

DirectoryCatalogStore::DirectoryCatalogStore(std::string folder) noexcept : m_folder(std::move(folder)) {}

std::int32_t DirectoryCatalogStore::prepareLookup(IAuthStream* file, void** lookup) noexcept
{
    if (lookup == nullptr)
        return 21;
    *lookup = nullptr;
    // The unique_ptr frees the record on each error return below; the caller owns it only after
    // the release at the end, and *lookup stays null until then.
    std::unique_ptr<DirectoryCatalogLookup> record(new (std::nothrow) DirectoryCatalogLookup);
    if (!record)
        return 12;
    if (file == nullptr)
        return 18;
    if (file->Seek(0, 0) != 0)
        return 10;
    CArrayNoThrow<HashAlgorithm::HashAlgorithmType> types;
    if (!types.Add(HashAlgorithm::SHA1) || !types.Add(HashAlgorithm::SHA256))
        return 12;
    CountedPtr<ParallelHashAlgorithm> hash = createParallelHashAlgorithm(types);
    if (!hash)
        return 12;
    CatalogContentReader reader;
    const std::int32_t status = computeCatalogDigest(file, hash.get(), &reader);
    if (status != 0)
        return status;
    const std::uint8_t* digest = nullptr;
    std::uint64_t size = 0;
    // The size has to be compared before the copy, which writes that many bytes into a fixed
    // 20-byte array.
    if (!hash->findHash(HashAlgorithm::SHA1, &digest, &size) || size != sizeof record->sha1)
        return 24;
    std::copy_n(digest, size, record->sha1);
    if (!hash->findHash(HashAlgorithm::SHA256, &digest, &size) || size != sizeof record->sha256)
        return 24;
    std::copy_n(digest, size, record->sha256);
    if (!listCatalogs(m_folder, record->catalogs))
        return 12;
    *lookup = record.release();
    return 0;
}

// Returns 0 both for a match and at the end of the list, so the caller must look at found. If the
// second and third of three catalogs list the SHA-256 digest, the first call gives the second
// catalog and sets next to 2, the next call gives the third, and the one after leaves found false.
std::int32_t DirectoryCatalogStore::findNextCatalog(IAuthStream* file, bool* found, wchar_t* path,
                                                    std::uint64_t pathLength, void* lookup) noexcept
{
    if (file == nullptr || found == nullptr || path == nullptr || pathLength == 0 || lookup == nullptr)
        return 21;
    auto* record = static_cast<DirectoryCatalogLookup*>(lookup);
    *found = false;
    if (record->mode == 0)
    {
        // SHA-256 catalogs first; SHA-1 ones only when none lists the stronger digest.
        for (std::size_t i = 0; i < record->catalogs.size(); ++i)
        {
            if (catalogLists(record->catalogs[i], HashAlgorithm::SHA256, record->sha256, sizeof record->sha256))
            {
                record->mode = HashAlgorithm::SHA256;
                record->next = i + 1;
                copyPath(record->catalogs[i], path, pathLength);
                *found = true;
                return 0;
            }
        }
        // Leaving mode 0 keeps later calls from repeating the SHA-256 pass; the SHA-1 search
        // starts again from the first catalog.
        record->mode = HashAlgorithm::SHA1;
        record->next = 0;
    }
    const bool strong = record->mode == HashAlgorithm::SHA256;
    while (record->next < record->catalogs.size())
    {
        // The index moves on before the test, so a catalog that matches is not returned again by
        // the next call.
        const std::filesystem::path& catalog = record->catalogs[record->next++];
        if (strong ? catalogLists(catalog, HashAlgorithm::SHA256, record->sha256, sizeof record->sha256)
                   : catalogLists(catalog, HashAlgorithm::SHA1, record->sha1, sizeof record->sha1))
        {
            copyPath(catalog, path, pathLength);
            *found = true;
            return 0;
        }
    }
    return 0;
}

std::int32_t DirectoryCatalogStore::findPackageCatalog(IAuthStream* file, bool* found, wchar_t* path,
                                                       std::uint64_t pathLength, void* lookup) noexcept
{
    if (file == nullptr || found == nullptr || path == nullptr || pathLength == 0 || lookup == nullptr)
        return 21;
    *found = false;
    return 52;
}

std::int32_t DirectoryCatalogStore::releaseLookup(void* lookup) noexcept
{
    if (lookup == nullptr)
        return 21;
    // The cast back is required: deleting through a void pointer would not destroy the catalog
    // list. The pointer must come from prepareLookup and is dead afterwards.
    delete static_cast<DirectoryCatalogLookup*>(lookup);
    return 0;
}

}  // namespace corelib
