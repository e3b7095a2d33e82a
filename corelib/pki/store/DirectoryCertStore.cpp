/*
 * Serves trusted roots, revocation lists and disallowed identifiers out of folders. Both folders,
 * and the signed list file if one is set, are read into one snapshot, and enumerations and lookups
 * answer from it without touching the disk. A watcher thread reads everything again when a folder
 * changes, swaps the snapshot under the lock and then calls the owner's callback. Enumerations
 * hand out raw pointers into a snapshot, so a replaced one is retired rather than dropped, until
 * the store is closed. The list file, its anchors and the clock belong before Open and
 * SetCallback, since readings use them without the lock.
 */
#include "corelib/pki/store/DirectoryCertStore.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/chain/FileTrustVerifier.h"
#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/pkcs7/CertificateTrustList.h"
#include "corelib/pki/pkcs7/ContentInfo.h"
#include "corelib/pki/pkcs7/SignedData.h"

namespace corelib
{
namespace
{
// Certificates are small and a store folder holds a few hundred at most: what lies beyond is not read.
constexpr std::uintmax_t kMaxCertificateFileSize = 1024 * 1024;
// Limits the directory entries looked at, including those that are then skipped.
constexpr std::size_t kMaxFolderFiles = 4096;
// A file renamed into the folder raises no close-after-write event, so moves are watched as well
// as writes.
constexpr std::uint32_t kFolderChanges =
    IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr const char* kDisallowedUsageOid = "1.3.6.1.4.1.311.10.3.30";
constexpr const char* kAnyLengthIdentifiersOid = "1.3.6.1.4.1.311.10.11.15";
// Trust-list signatures are judged with the chain checks of validity, revocation and usage.
constexpr std::uint32_t kListChainFlags = 0xE7;

std::vector<std::uint8_t> bytesOf(const ByteArray& bytes)
{
    const std::uint8_t* data = bytes.GetData();
    return data == nullptr ? std::vector<std::uint8_t>() : std::vector<std::uint8_t>(data, data + bytes.GetLength());
}

// The regular files of a folder with their bytes, in name order; files too large for a certificate, a list
// or a side file are not read.
std::vector<std::pair<std::filesystem::path, std::vector<std::uint8_t>>>
readFolderFiles(const std::filesystem::path& folder)
{
    std::vector<std::pair<std::filesystem::path, std::vector<std::uint8_t>>> found;
    std::error_code error;
    std::size_t seen = 0;
    // An error ends the walk with what was found so far, and a folder that does not exist gives an
    // empty result. That is why a missing disallowed folder does not keep the store from opening.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end && seen < kMaxFolderFiles;
         it.increment(error), ++seen)
    {
        std::error_code fileError;
        // A link to a regular file counts as one, since the test follows links. When the size
        // cannot be had, file_size gives the largest value and the file is skipped.
        if (!it->is_regular_file(fileError) || it->file_size(fileError) > kMaxCertificateFileSize || fileError)
            continue;
        std::ifstream stream(it->path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        if (!bytes.empty())
            found.emplace_back(it->path(), std::move(bytes));
    }
    // Directory iteration has no defined order; sorting by path keeps the order of the roots the
    // same from one reading to the next.
    std::sort(found.begin(), found.end());
    return found;
}

// Empty both when the bytes are no certificate and when they cannot be copied, so the caller
// simply treats the file as something else.
CountedPtr<X509Certificate> certificateOf(const std::vector<std::uint8_t>& bytes) noexcept
{
    ByteArray encoded;
    if (!encoded.Assign(static_cast<std::int64_t>(bytes.size()), bytes.data()))
        return {};
    return CreateX509Certificate(encoded);
}

// Gives an empty array when the copy fails, never a partial one.
ByteArray byteArrayOf(const std::vector<std::uint8_t>& bytes) noexcept
{
    ByteArray out;
    if (!out.Assign(static_cast<std::int64_t>(bytes.size()), bytes.data()))
        out = ByteArray();
    return out;
}

// A DER certificate revocation list: its issuer's encoding and each revoked serial number with its time. The
// list's signature and update times are not looked at: the folder is trusted for them, as a system store is.
bool readRevocationList(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& issuer,
                        std::vector<std::pair<std::vector<std::uint8_t>, std::int64_t>>& revoked)
{
    CountedPtr<ASN1> list = ASN1::Parse(byteArrayOf(bytes), true);
    // A certificate list has three parts: the signed body, the signature algorithm and the
    // signature.
    if (!list || list->GetTag() != 0x30 || list->GetChildCount() != 3 || list->GetChild(0)->GetTag() != 0x30)
        return false;
    ASN1* body = list->GetChild(0);
    const std::int64_t count = body->GetChildCount();
    // The version is an optional INTEGER at the front, so the index of what follows is 0 or 1.
    // With a version and a next update, at runs from 1 to 4 past the three required fields, then
    // to 5, where the revoked entries are.
    std::int64_t at = count > 0 && body->GetChild(0)->GetTag() == 0x02 ? 1 : 0;
    // signature algorithm, issuer, this update
    if (at + 3 > count || body->GetChild(at)->GetTag() != 0x30 || body->GetChild(at + 1)->GetTag() != 0x30)
        return false;
    const ByteArray& issuerEncoding = body->GetChild(at + 1)->GetEncoding();
    if (issuerEncoding.IsEmpty())
        return false;
    issuer = bytesOf(issuerEncoding);
    at += 3;
    // The next update is optional and may be a UTCTime (0x17) or a GeneralizedTime (0x18).
    if (at < count && (body->GetChild(at)->GetTag() == 0x17 || body->GetChild(at)->GetTag() == 0x18))
        ++at;
    // The entries are left out when nothing is revoked, and extensions may stand in their place.
    // Such a list is still valid and gives its issuer with no serial numbers.
    if (at >= count || body->GetChild(at)->GetTag() != 0x30)
        return true;
    ASN1* entries = body->GetChild(at);
    for (std::int64_t i = 0; i < entries->GetChildCount(); ++i)
    {
        ASN1* entry = entries->GetChild(i);
        std::int64_t when = 0;
        // One malformed entry rejects the whole list. The output may then be partly filled, so the
        // caller must use it only after true.
        if (entry->GetTag() != 0x30 || entry->GetChildCount() < 2 || entry->GetChild(0)->GetTag() != 0x02 ||
            !entry->GetChild(1)->GetTime(&when))
            return false;
        if (entry->GetChild(0)->GetValueLength() > 0)
            revoked.emplace_back(bytesOf(entry->GetChild(0)->GetValue()), when);
    }
    return true;
}

// The identifiers of a disallowed-certificate trust list inside a signedData message, when the list is one:
// its only usage is that of disallowed certificates and its identifiers are of any length.
bool readDisallowedList(const ByteArray& message, std::vector<std::vector<std::uint8_t>>& identifiers,
                        CountedPtr<CPKCS7::SignedData>* signedData)
{
    // Two layers are opened: the message must hold signedData, and that in turn a trust list.
    // Nothing is added to identifiers before the list has passed its checks, so a caller can run
    // many files through with one vector.
    CountedPtr<CPKCS7::ContentInfo> info = CPKCS7::ContentInfo::FromBytes(message, false);
    if (!info || info->GetContentType() != CPKCS7::kSignedDataOid)
        return false;
    CountedPtr<CPKCS7::SignedData> data = CPKCS7::SignedData::FromBytes(info->GetContent(), false);
    if (!data || !data->GetContentInfo() || data->GetContentInfo()->GetContentType() != CPKCS7::kTrustListOid)
        return false;
    CountedPtr<CertificateTrustList> list = CertificateTrustList::FromBytes(data->GetContentInfo()->GetContent());
    if (!list || list->GetUsageCount() != 1 || list->GetFirstUsage() != kDisallowedUsageOid ||
        list->GetSubjectAlgorithm() != kAnyLengthIdentifiersOid)
        return false;
    for (std::int64_t i = 0; i < list->GetIdentifiers().GetSize(); ++i)
    {
        if (!list->GetIdentifiers()[i].IsEmpty())
            identifiers.push_back(bytesOf(list->GetIdentifiers()[i]));
    }
    // Handed out for the caller that still has to verify the signature; this function does not do
    // so.
    if (signedData != nullptr)
        *signedData = data;
    return true;
}

}  // namespace

// Only keeps the settings; the folders are first read by Open.
DirectoryCertStore::DirectoryCertStore(std::filesystem::path rootsFolder, std::filesystem::path disallowedFolder,
                                       bool watchEnabled, bool startWatcher) noexcept
    : m_rootsFolder(std::move(rootsFolder)),
      m_disallowedFolder(std::move(disallowedFolder)),
      m_watchEnabled(watchEnabled),
      m_startWatcher(startWatcher)
{
}

// The watcher must have ended before the event is closed, because it polls that descriptor and
// uses the members about to be destroyed.
DirectoryCertStore::~DirectoryCertStore()
{
    stopWatcher();
    if (m_stopEvent >= 0)
        ::close(m_stopEvent);
}

void DirectoryCertStore::SetDisallowedListFile(std::filesystem::path file,
                                               std::vector<std::vector<std::uint8_t>> listAnchors,
                                               std::function<std::int64_t()> now) noexcept
{
    m_listFile = std::move(file);
    m_listAnchors = std::move(listAnchors);
    m_now = std::move(now);
}

bool DirectoryCertStore::listIsTrusted(CPKCS7::SignedData* list) const noexcept
{
    // Validity is judged at the time this clock gives, so without one no list file is accepted.
    if (!m_now)
        return false;
    FileTrustVerifier* context = FileTrustVerifier::create(nullptr, nullptr, 2, nullptr);
    if (context == nullptr)
        return false;
    bool trusted = false;
    // Filling the vector can throw, and the verifier context must be destroyed on that path too.
    try
    {
        // The built-in anchors of the mode, with the anchors the owner names for its list.
        std::uint64_t builtInCount = 0;
        const CertificateBlob* builtIn = builtInCertificates('B', &builtInCount);
        std::vector<CertificateBlob> anchors(builtIn, builtIn + builtInCount);
        // The blobs point into m_listAnchors, which therefore must not change while the
        // verification runs.
        for (const auto& anchor : m_listAnchors)
            anchors.push_back({anchor.data(), anchor.size()});
        // The status 0 is the one success; a failure to set the anchors already leaves the list
        // untrusted.
        trusted = context->setCertificates(anchors.data(), anchors.size(), false) &&
                  list->VerifyWithChain(context, m_now(), kListChainFlags, CPKCS7::kTrustListOid) == 0;
    }
    catch (...)
    {
        trusted = false;
    }
    FileTrustVerifier::destroy(context);
    return trusted;
}

// Builds a complete snapshot without taking the lock or touching the current one, so slow disk
// access holds up no lookup. Null when an exception ends the reading; the callers then keep what
// they have.
std::shared_ptr<const DirectoryCertStore::Snapshot> DirectoryCertStore::readFolders() const noexcept
{
    try
    {
        auto snapshot = std::make_shared<Snapshot>();
        const auto rootFiles = readFolderFiles(m_rootsFolder);
        // Holds pointers into rootFiles, which stays unchanged for as long as the map is used.
        std::map<std::filesystem::path, const std::vector<std::uint8_t>*> byPath;
        for (const auto& [path, bytes] : rootFiles)
            byPath[path] = &bytes;
        for (const auto& [path, bytes] : rootFiles)
        {
            // The content decides, not the file name. A usage side file is no certificate and
            // falls through to the revocation list parser, which refuses it because its first
            // child is an object identifier and no SEQUENCE.
            if (certificateOf(bytes))
            {
                // The usages a root is restricted to lie beside it, as the DER value of an extended-key-usage
                // extension; a root whose side file cannot be read is not trusted rather than left unrestricted.
                std::filesystem::path side = path;
                side += kUsageSuffix;
                CountedPtr<ExtendedKeyUsageExtension> usage;
                if (const auto found = byPath.find(side); found != byPath.end())
                {
                    usage = ExtendedKeyUsageExtension::FromBytes(byteArrayOf(*found->second));
                    if (!usage)
                        continue;
                }
                // encodings and usages grow together, so one index fits both. An empty usage means
                // the root has no side file and is not restricted.
                snapshot->encodings.push_back(bytes);
                snapshot->usages.push_back(usage);
                continue;
            }
            Snapshot::Revocations revocations;
            std::vector<std::pair<std::vector<std::uint8_t>, std::int64_t>> revoked;
            if (readRevocationList(bytes, revocations.issuer, revoked))
            {
                // serials and times are filled in step, so the entries built below can pair them
                // by index.
                for (auto& [serial, when] : revoked)
                {
                    revocations.serials.push_back(std::move(serial));
                    revocations.times.push_back(when);
                }
                snapshot->revocations.push_back(std::move(revocations));
            }
        }
        // The roots borrow the bytes of encodings and keep their order, so the position of a root
        // is also the index of its usage. Once these pointers are taken the snapshot's vectors
        // must stay as they are.
        for (const auto& encoding : snapshot->encodings)
            snapshot->roots.push_back({encoding.data(), encoding.size()});
        for (auto& revocations : snapshot->revocations)
        {
            for (std::size_t i = 0; i < revocations.serials.size(); ++i)
                revocations.entries.push_back(
                    {revocations.serials[i].data(), revocations.serials[i].size(), revocations.times[i]});
        }
        // A separate pass, because the address of the entries is final only when the last one has
        // been added.
        for (const auto& revocations : snapshot->revocations)
            snapshot->crls.push_back({revocations.issuer.data(), revocations.issuer.size(),
                                      static_cast<std::uint32_t>(revocations.entries.size()),
                                      revocations.entries.data()});

        // In the order a later listing replaces an earlier one: the disallowed certificates, the trust lists
        // beside them, then the signed list file, which counts only when its signature chains to an anchor.
        const auto disallowedFiles = readFolderFiles(m_disallowedFolder);
        std::vector<std::vector<std::uint8_t>> identifiers;
        for (const auto& [path, bytes] : disallowedFiles)
        {
            // Files that are no certificate are passed over here; the next loop tries them as
            // trust lists.
            CountedPtr<X509Certificate> certificate = certificateOf(bytes);
            ByteArray hash;
            // The key is the hash of the certificate's to-be-signed part, the first value
            // CheckDisallowed looks up.
            if (certificate && certificate->GetTbsHash(hash))
                snapshot->listed[bytesOf(hash)] = kListedCertificate;
        }
        for (const auto& [path, bytes] : disallowedFiles)
            readDisallowedList(byteArrayOf(bytes), identifiers, nullptr);
        // Assignment replaces an earlier value, so an identifier given by both a certificate and a
        // trust list ends up as kListedByTrustList.
        for (auto& identifier : identifiers)
            snapshot->listed[std::move(identifier)] = kListedByTrustList;
        // The same vector now takes the identifiers of the list file, which reach the snapshot
        // only if its signature is accepted; the moved-from ones must be gone first.
        identifiers.clear();
        if (!m_listFile.empty())
        {
            std::error_code error;
            const auto size = std::filesystem::file_size(m_listFile, error);
            CountedPtr<CPKCS7::SignedData> list;
            // A missing or oversized list file adds nothing and does not make the reading fail.
            if (!error && size <= kMaxCertificateFileSize)
            {
                std::ifstream stream(m_listFile, std::ios::binary);
                std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)),
                                                std::istreambuf_iterator<char>());
                // The order matters: the parse fills list, which the signature check then needs.
                if (readDisallowedList(byteArrayOf(bytes), identifiers, &list) && listIsTrusted(list.get()))
                {
                    for (auto& identifier : identifiers)
                        snapshot->listed[std::move(identifier)] = kListedByTrustList;
                }
            }
        }
        return snapshot;
    }
    catch (...)
    {
        return nullptr;
    }
}

// The copied pointer keeps the snapshot alive, so the caller can search it without the lock even
// if the watcher replaces it meanwhile.
std::shared_ptr<const DirectoryCertStore::Snapshot> DirectoryCertStore::current() noexcept
{
    const std::lock_guard guard(m_lock);
    return m_snapshot;
}

// The folders are read before the lock is taken, so other calls need not wait for the disk. A
// store that is already open answers false and the new reading is dropped. Only the roots folder
// has to exist.
bool DirectoryCertStore::Open() noexcept
{
    std::error_code error;
    if (!std::filesystem::is_directory(m_rootsFolder, error))
        return false;
    auto snapshot = readFolders();
    const std::lock_guard guard(m_lock);
    if (m_open || !snapshot)
        return false;
    m_snapshot = std::move(snapshot);
    m_open = true;
    return true;
}

bool DirectoryCertStore::Close() noexcept
{
    const std::lock_guard guard(m_lock);
    // The disallowed answers stay, as they were read; the roots are enumerated no more.
    m_open = false;
    // From here on, pointers that enumerations got from replaced snapshots are no longer valid.
    m_retired.clear();
    return true;
}

bool DirectoryCertStore::IsOpen() noexcept
{
    const std::lock_guard guard(m_lock);
    return m_open;
}

// Starts with null and passes each result back in: with three roots the answers are the first,
// second and third, then null. The pointers belong to the store and must not be freed.
const StoreCertificate* DirectoryCertStore::EnumCertificates(const StoreCertificate* previous) noexcept
{
    const std::lock_guard guard(m_lock);
    if (!m_open || !m_snapshot)
        return nullptr;
    if (previous == nullptr)
        return m_snapshot->roots.empty() ? nullptr : m_snapshot->roots.data();
    // An enumeration goes on in the snapshot it started in, also when the folders were read again meanwhile.
    const auto nextIn = [previous](const Snapshot& snapshot) -> const StoreCertificate* {
        const StoreCertificate* first = snapshot.roots.data();
        const StoreCertificate* last = first + snapshot.roots.size();
        // Whether the pointer lies within the roots array tells if it came from this snapshot.
        if (snapshot.roots.empty() || previous < first || previous >= last)
            return nullptr;
        return previous + 1 == last ? nullptr : previous + 1;
    };
    // Null here means either the last root of this snapshot or a pointer from another one. In the
    // first case the retired snapshots do not know the pointer either, and the enumeration ends.
    if (const StoreCertificate* next = nextIn(*m_snapshot))
        return next;
    for (const auto& retired : m_retired)
        if (const StoreCertificate* next = nextIn(*retired))
            return next;
    return nullptr;
}

const StoreCrl* DirectoryCertStore::EnumCRLs(const StoreCrl* previous) noexcept
{
    const std::lock_guard guard(m_lock);
    if (!m_open || !m_snapshot)
        return nullptr;
    const std::vector<StoreCrl>& crls = m_snapshot->crls;
    if (previous == nullptr)
        return crls.empty() ? nullptr : crls.data();
    // The revocation lists are read together with the roots, from the snapshot in use when they are read.
    if (crls.empty() || previous < crls.data() || previous >= crls.data() + crls.size())
        return nullptr;
    // Steps through the array by address, as for the roots; the element behind the last is never
    // handed out.
    return previous + 1 == crls.data() + crls.size() ? nullptr : previous + 1;
}

// Looks for the certificate itself first and for its public key second, so a listed key hash also
// catches other certificates with that key. m_open is not consulted, so the answers go on after
// Close. Before a first Open nothing is listed.
std::int32_t DirectoryCertStore::CheckDisallowed(X509Certificate* certificate) noexcept
{
    if (certificate == nullptr)
        return kIdentifiersFailed;
    ByteArray tbsHash;
    if (!certificate->GetTbsHash(tbsHash))
        return kIdentifiersFailed;
    // One snapshot serves both lookups, so a reading in between cannot mix old and new lists.
    const auto snapshot = current();
    try
    {
        if (snapshot)
            if (const auto found = snapshot->listed.find(bytesOf(tbsHash)); found != snapshot->listed.end())
                return found->second;
        ByteArray keyHash;
        if (!certificate->GetPublicKeyHash(keyHash))
            return kIdentifiersFailed;
        if (snapshot)
            if (const auto found = snapshot->listed.find(bytesOf(keyHash)); found != snapshot->listed.end())
                return found->second;
    }
    catch (...)
    {
        // Copying a hash can run out of memory. That is reported as a failure, so it is not
        // mistaken for an unlisted certificate.
        return kIdentifiersFailed;
    }
    return kNotListed;
}

// Takes a pointer handed out by EnumCertificates and finds the usage by its position in the array.
// The retired snapshots are searched too, for enumerations begun before a change. The result is
// empty for a root without a side file, and also for null or a pointer found in no snapshot.
CountedPtr<ExtendedKeyUsageExtension>
DirectoryCertStore::GetExtendedKeyUsage(const StoreCertificate* certificate) noexcept
{
    const std::lock_guard guard(m_lock);
    const auto usageIn = [certificate](const Snapshot& snapshot, CountedPtr<ExtendedKeyUsageExtension>* usage) {
        const StoreCertificate* first = snapshot.roots.data();
        if (snapshot.roots.empty() || certificate < first || certificate >= first + snapshot.roots.size())
            return false;
        *usage = snapshot.usages[static_cast<std::size_t>(certificate - first)];
        return true;
    };
    CountedPtr<ExtendedKeyUsageExtension> usage;
    if (certificate == nullptr || (m_snapshot && usageIn(*m_snapshot, &usage)))
        return usage;
    for (const auto& retired : m_retired)
        if (usageIn(*retired, &usage))
            return usage;
    return {};
}

bool DirectoryCertStore::GetCallback(std::uint32_t kind, StoreCallback* callback, void** context) noexcept
{
    if (kind != kStoreChanged)
        return false;
    const std::lock_guard guard(m_lock);
    // Either output may be null when the caller wants only the other.
    if (callback != nullptr)
        *callback = m_callback;
    if (context != nullptr)
        *context = m_callbackContext;
    return true;
}

// Replaces the callback and restarts the watcher, or ends it when the callback is null. It waits
// for the running watcher thread, so it must not be called from inside the callback.
std::int32_t DirectoryCertStore::SetCallback(std::uint32_t kind, StoreCallback callback, void* context) noexcept
{
    if (kind != kStoreChanged)
        return kStatusFailed;
    if (!m_watchEnabled)
        return kStatusWatchingDisabled;
    {
        // Both are changed under one lock, so the watcher cannot pair a new callback with an old
        // context.
        const std::lock_guard guard(m_lock);
        m_callback = callback;
        m_callbackContext = context;
    }
    if (callback == nullptr)
    {
        // The join inside means the old callback is no longer running when this returns.
        stopWatcher();
        return kStatusDone;
    }
    // Without a watcher the callback is only stored, and GetCallback still gives it out.
    if (!m_startWatcher)
        return kStatusDone;
    // The old thread must be joined before m_watcher is assigned again, since assigning over a
    // running std::thread terminates the program.
    stopWatcher();
    // Created once and used for each later watcher; the destructor closes it. Non-blocking mode
    // lets the draining loop below come to an end.
    if (m_stopEvent < 0)
        m_stopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int notifications = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_stopEvent < 0 || notifications < 0)
    {
        if (notifications >= 0)
            ::close(notifications);
        return kStatusFailed;
    }
    // The list file's folder too, so that a list written anew is read; its other files only cost a reading.
    const std::filesystem::path listFolder = m_listFile.empty() ? std::filesystem::path() : m_listFile.parent_path();
    const std::filesystem::path* const folders[] = {&m_rootsFolder, &m_disallowedFolder, &listFolder};
    for (const std::filesystem::path* folder : folders)
    {
        std::error_code error;
        // A folder that is not there has nothing to watch; one that cannot be watched is a failure.
        if (folder->empty() || !std::filesystem::is_directory(*folder, error))
            continue;
        // A watch covers the files directly in the folder, which are also the ones a reading looks
        // at. Naming a folder twice is harmless: the system updates the existing watch with the
        // same mask.
        if (::inotify_add_watch(notifications, folder->c_str(), kFolderChanges) < 0)
        {
            ::close(notifications);
            return kStatusFailed;
        }
    }
    // The watcher ends without reading the stop event, so the count from the last stop is still
    // there and would end the new watcher at once. Reading sets it to zero, and the next read
    // fails because nothing is left.
    std::uint64_t pending = 0;
    while (::read(m_stopEvent, &pending, sizeof(pending)) > 0)
    {
    }
    try
    {
        // From here the thread owns the notification descriptor and closes it when it ends; only
        // if the thread cannot start is it closed here.
        m_watcher = std::thread([this, notifications] { watch(notifications, m_stopEvent); });
    }
    catch (...)
    {
        ::close(notifications);
        return kStatusFailed;
    }
    return kStatusDone;
}

// Runs on the watcher thread until the stop event is signalled or polling fails. A round empties
// the notification queue, reads the folders, swaps the snapshot and calls the owner.
void DirectoryCertStore::watch(int notifications, int stop) noexcept
{
    std::array<pollfd, 2> waits{pollfd{stop, POLLIN, 0}, pollfd{notifications, POLLIN, 0}};
    for (;;)
    {
        waits[0].revents = 0;
        waits[1].revents = 0;
        const int ready = ::poll(waits.data(), waits.size(), -1);
        if (ready < 0 && errno == EINTR)
            continue;
        // Tested before the notifications, so a stop wins over changes that arrive with it.
        if (ready < 0 || waits[0].revents != 0 || (waits[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            break;
        if ((waits[1].revents & POLLIN) == 0)
            continue;
        // Large enough for an event with the longest file name, 16 + 256 bytes; a read into a
        // smaller buffer could fail. The alignment is the one the event structure asks for.
        alignas(inotify_event) char events[4096];
        // What changed does not matter, since everything is read again, so a burst of events costs
        // one reading. Emptying the queue first means a change during the reading raises a new
        // event and another round.
        while (::read(notifications, events, sizeof(events)) > 0)
        {
        }
        // The folders are read again before the owner hears of the change, so that what it reads next is new.
        auto fresh = readFolders();
        StoreCallback callback = nullptr;
        void* context = nullptr;
        {
            const std::lock_guard guard(m_lock);
            // A closed store keeps its snapshot, and so does an open one whose new reading failed.
            // The callback is called in these cases too.
            if (m_open && fresh)
            {
                try
                {
                    // Running enumerations and usage lookups may still hold pointers into the old
                    // snapshot, so it is kept until Close.
                    m_retired.push_back(std::move(m_snapshot));
                    m_snapshot = std::move(fresh);
                }
                catch (...)
                {
                    // Nothing was moved: the old reading stays current when the new one cannot be kept.
                }
            }
            callback = m_callback;
            context = m_callbackContext;
        }
        // Called without the lock, so the callback can use the store's enumerations and lookups,
        // which take it themselves.
        if (callback != nullptr)
            callback(context, nullptr);
    }
    ::close(notifications);
}

// Ends the watcher and waits for it; does nothing when none is running, so it can be called
// repeatedly. The caller must not hold m_lock: the watcher may need it to finish its round, and
// the join would then wait forever.
void DirectoryCertStore::stopWatcher() noexcept
{
    if (!m_watcher.joinable())
        return;
    // An eventfd takes writes of exactly eight bytes, which are added to its count.
    const std::uint64_t one = 1;
    // The watcher waits on the stop event with the folders' notifications, so it always hears it and ends itself.
    while (::write(m_stopEvent, &one, sizeof(one)) < 0 && errno == EINTR)
    {
    }
    m_watcher.join();
}

}  // namespace corelib
