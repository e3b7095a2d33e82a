#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "corelib/pki/chain/CertStoreInterface.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/x509/ExtendedKeyUsageExtension.h"
#include "corelib/pki/x509/X509Certificate.h"

namespace corelib
{

// A trust store kept in two folders: the trusted roots, and the disallowed certificates, one DER certificate a
// file (other files are skipped). A certificate whose to-be-signed hash equals that of a disallowed one is
// listed with code 2. With watching enabled, a watcher thread notices changes in either folder (inotify), reads
// both folders again and calls the registered callback; it is stopped through an eventfd and joined, never
// ended by force. The callback runs on the watcher thread and must not change the callback itself. No operation
// throws.
class DirectoryCertStore : public CertStoreInterface
{
public:
    static constexpr std::int32_t kListedCertificate = 2;
    static constexpr std::int32_t kStatusDone = 0;
    static constexpr std::int32_t kStatusWatchingDisabled = 1;
    static constexpr std::int32_t kStatusFailed = static_cast<std::int32_t>(0x80000002u);

    DirectoryCertStore(std::filesystem::path rootsFolder, std::filesystem::path disallowedFolder, bool watchEnabled,
                       bool startWatcher) noexcept;
    ~DirectoryCertStore() override;
    DirectoryCertStore(const DirectoryCertStore&) = delete;
    DirectoryCertStore& operator=(const DirectoryCertStore&) = delete;

    bool Open() noexcept override;
    bool Close() noexcept override;
    bool IsOpen() noexcept override;
    const StoreCertificate* EnumCertificates(const StoreCertificate* previous) noexcept override;
    const StoreCrl* EnumCRLs(const StoreCrl* previous) noexcept override;
    std::int32_t SetCallback(std::uint32_t kind, StoreCallback callback, void* context) noexcept override;
    bool GetCallback(std::uint32_t kind, StoreCallback* callback, void** context) noexcept override;
    CountedPtr<ExtendedKeyUsageExtension> GetExtendedKeyUsage(const StoreCertificate* certificate) noexcept override;
    std::int32_t CheckDisallowed(X509Certificate* certificate) noexcept override;

private:
    // What the folders held at one reading. An enumeration walks one snapshot; a snapshot replaced by a later
    // reading stays alive until the store is closed, so that an enumeration under way never reads freed memory.
    struct Snapshot
    {
        std::vector<std::vector<std::uint8_t>> encodings;
        std::vector<StoreCertificate> roots;
        std::map<std::vector<std::uint8_t>, std::int32_t> listed;
    };

    std::shared_ptr<const Snapshot> readFolders() const noexcept;
    std::shared_ptr<const Snapshot> current() noexcept;
    void watch(int notifications, int stop) noexcept;
    void stopWatcher() noexcept;

    std::filesystem::path m_rootsFolder;
    std::filesystem::path m_disallowedFolder;
    bool m_watchEnabled;
    bool m_startWatcher;

    std::mutex m_lock;
    bool m_open = false;
    std::shared_ptr<const Snapshot> m_snapshot;
    std::vector<std::shared_ptr<const Snapshot>> m_retired;
    StoreCallback m_callback = nullptr;
    void* m_callbackContext = nullptr;

    std::thread m_watcher;
    int m_stopEvent = -1;
};

}  // namespace corelib
