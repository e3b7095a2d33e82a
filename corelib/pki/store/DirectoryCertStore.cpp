#include "corelib/pki/store/DirectoryCertStore.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "corelib/pki/containers/ByteArray.h"

namespace corelib
{
namespace
{
// Certificates are small and a store folder holds a few hundred at most: what lies beyond is not read.
constexpr std::uintmax_t kMaxCertificateFileSize = 1024 * 1024;
constexpr std::size_t kMaxFolderFiles = 4096;
constexpr std::uint32_t kFolderChanges =
    IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// The decoded certificates of a folder's regular files, each with its encoding.
std::vector<std::pair<std::vector<std::uint8_t>, CountedPtr<X509Certificate>>>
readCertificates(const std::filesystem::path& folder)
{
    std::vector<std::pair<std::vector<std::uint8_t>, CountedPtr<X509Certificate>>> found;
    std::error_code error;
    std::size_t seen = 0;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end && seen < kMaxFolderFiles;
         it.increment(error), ++seen)
    {
        std::error_code fileError;
        if (!it->is_regular_file(fileError) || it->file_size(fileError) > kMaxCertificateFileSize || fileError)
            continue;
        std::ifstream stream(it->path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        ByteArray encoded;
        if (bytes.empty() || !encoded.Assign(static_cast<std::int64_t>(bytes.size()), bytes.data()))
            continue;
        CountedPtr<X509Certificate> certificate = CreateX509Certificate(encoded);
        if (certificate)
            found.emplace_back(std::move(bytes), certificate);
    }
    return found;
}

std::vector<std::uint8_t> bytesOf(const ByteArray& bytes)
{
    const std::uint8_t* data = bytes.GetData();
    return data == nullptr ? std::vector<std::uint8_t>() : std::vector<std::uint8_t>(data, data + bytes.GetLength());
}
}  // namespace

DirectoryCertStore::DirectoryCertStore(std::filesystem::path rootsFolder, std::filesystem::path disallowedFolder,
                                       bool watchEnabled, bool startWatcher) noexcept
    : m_rootsFolder(std::move(rootsFolder)),
      m_disallowedFolder(std::move(disallowedFolder)),
      m_watchEnabled(watchEnabled),
      m_startWatcher(startWatcher)
{
}

DirectoryCertStore::~DirectoryCertStore()
{
    stopWatcher();
    if (m_stopEvent >= 0)
        ::close(m_stopEvent);
}

std::shared_ptr<const DirectoryCertStore::Snapshot> DirectoryCertStore::readFolders() const noexcept
{
    try
    {
        auto snapshot = std::make_shared<Snapshot>();
        for (auto& [encoding, certificate] : readCertificates(m_rootsFolder))
            snapshot->encodings.push_back(std::move(encoding));
        for (const auto& encoding : snapshot->encodings)
            snapshot->roots.push_back({encoding.data(), encoding.size()});
        for (auto& [encoding, certificate] : readCertificates(m_disallowedFolder))
        {
            ByteArray hash;
            if (certificate->GetTbsHash(hash))
                snapshot->listed[bytesOf(hash)] = kListedCertificate;
        }
        return snapshot;
    }
    catch (...)
    {
        return nullptr;
    }
}

std::shared_ptr<const DirectoryCertStore::Snapshot> DirectoryCertStore::current() noexcept
{
    const std::lock_guard guard(m_lock);
    return m_snapshot;
}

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
    m_retired.clear();
    return true;
}

bool DirectoryCertStore::IsOpen() noexcept
{
    const std::lock_guard guard(m_lock);
    return m_open;
}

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
        if (snapshot.roots.empty() || previous < first || previous >= last)
            return nullptr;
        return previous + 1 == last ? nullptr : previous + 1;
    };
    if (const StoreCertificate* next = nextIn(*m_snapshot))
        return next;
    for (const auto& retired : m_retired)
        if (const StoreCertificate* next = nextIn(*retired))
            return next;
    return nullptr;
}

const StoreCrl* DirectoryCertStore::EnumCRLs(const StoreCrl* /*previous*/) noexcept
{
    // The folders hold no revocation lists.
    return nullptr;
}

std::int32_t DirectoryCertStore::CheckDisallowed(X509Certificate* certificate) noexcept
{
    if (certificate == nullptr)
        return kIdentifiersFailed;
    ByteArray tbsHash;
    if (!certificate->GetTbsHash(tbsHash))
        return kIdentifiersFailed;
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
        return kIdentifiersFailed;
    }
    return kNotListed;
}

CountedPtr<ExtendedKeyUsageExtension>
DirectoryCertStore::GetExtendedKeyUsage(const StoreCertificate* /*certificate*/) noexcept
{
    // The folders keep no usage restrictions beside the certificates: a root's own extensions are what count.
    return {};
}

bool DirectoryCertStore::GetCallback(std::uint32_t kind, StoreCallback* callback, void** context) noexcept
{
    if (kind != kStoreChanged)
        return false;
    const std::lock_guard guard(m_lock);
    if (callback != nullptr)
        *callback = m_callback;
    if (context != nullptr)
        *context = m_callbackContext;
    return true;
}

std::int32_t DirectoryCertStore::SetCallback(std::uint32_t kind, StoreCallback callback, void* context) noexcept
{
    if (kind != kStoreChanged)
        return kStatusFailed;
    if (!m_watchEnabled)
        return kStatusWatchingDisabled;
    {
        const std::lock_guard guard(m_lock);
        m_callback = callback;
        m_callbackContext = context;
    }
    if (callback == nullptr)
    {
        stopWatcher();
        return kStatusDone;
    }
    if (!m_startWatcher)
        return kStatusDone;
    stopWatcher();
    if (m_stopEvent < 0)
        m_stopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int notifications = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_stopEvent < 0 || notifications < 0)
    {
        if (notifications >= 0)
            ::close(notifications);
        return kStatusFailed;
    }
    for (const auto* folder : {&m_rootsFolder, &m_disallowedFolder})
    {
        std::error_code error;
        // A folder that is not there has nothing to watch; one that cannot be watched is a failure.
        if (folder->empty() || !std::filesystem::is_directory(*folder, error))
            continue;
        if (::inotify_add_watch(notifications, folder->c_str(), kFolderChanges) < 0)
        {
            ::close(notifications);
            return kStatusFailed;
        }
    }
    std::uint64_t pending = 0;
    while (::read(m_stopEvent, &pending, sizeof(pending)) > 0)
    {
    }
    try
    {
        m_watcher = std::thread([this, notifications] { watch(notifications, m_stopEvent); });
    }
    catch (...)
    {
        ::close(notifications);
        return kStatusFailed;
    }
    return kStatusDone;
}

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
        if (ready < 0 || waits[0].revents != 0 || (waits[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            break;
        if ((waits[1].revents & POLLIN) == 0)
            continue;
        alignas(inotify_event) char events[4096];
        while (::read(notifications, events, sizeof(events)) > 0)
        {
        }
        // The folders are read again before the owner hears of the change, so that what it reads next is new.
        auto fresh = readFolders();
        StoreCallback callback = nullptr;
        void* context = nullptr;
        {
            const std::lock_guard guard(m_lock);
            if (m_open && fresh)
            {
                try
                {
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
        if (callback != nullptr)
            callback(context, nullptr);
    }
    ::close(notifications);
}

void DirectoryCertStore::stopWatcher() noexcept
{
    if (!m_watcher.joinable())
        return;
    const std::uint64_t one = 1;
    // The watcher waits on the stop event with the folders' notifications, so it always hears it and ends itself.
    while (::write(m_stopEvent, &one, sizeof(one)) < 0 && errno == EINTR)
    {
    }
    m_watcher.join();
}

}  // namespace corelib
