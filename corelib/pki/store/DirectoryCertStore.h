#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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
namespace CPKCS7
{
class SignedData;
}

// A trust store kept in two folders, one item a file, other files skipped. The roots folder holds the trusted
// roots (DER or PEM certificates), each optionally restricted to the usages of a side file "<file>.eku" (the DER
// value of an extended-key-usage extension), and DER revocation lists. The disallowed folder holds certificates,
// whose to-be-signed hash is listed with code 2, and signed disallowed-certificate trust lists, whose
// identifiers are listed with code 3. A trust-list file given apart is listed with code 3 only when its
// signature chains to the built-in anchors or to the anchors given with it. With watching enabled, a watcher thread notices changes in either folder (inotify), reads
// both folders again and calls the registered callback; it is stopped through an eventfd and joined, never
// ended by force. The callback runs on the watcher thread and must not change the callback itself. No operation
// throws.
class DirectoryCertStore : public CertStoreInterface
{
public:
    static constexpr std::int32_t kListedCertificate = 2;
    static constexpr std::int32_t kListedByTrustList = 3;
    static constexpr const char* kUsageSuffix = ".eku";
    static constexpr std::int32_t kStatusDone = 0;
    static constexpr std::int32_t kStatusWatchingDisabled = 1;
    static constexpr std::int32_t kStatusFailed = static_cast<std::int32_t>(0x80000002u);

    DirectoryCertStore(std::filesystem::path rootsFolder, std::filesystem::path disallowedFolder, bool watchEnabled,
                       bool startWatcher) noexcept;
    ~DirectoryCertStore() override;
    DirectoryCertStore(const DirectoryCertStore&) = delete;
    DirectoryCertStore& operator=(const DirectoryCertStore&) = delete;

    // Called before Open. The file is read at Open and at every change the watcher sees in the folders; now gives
    // the time its signature is judged at.
    void SetDisallowedListFile(std::filesystem::path file, std::vector<std::vector<std::uint8_t>> listAnchors,
                               std::function<std::int64_t()> now) noexcept;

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
        std::vector<CountedPtr<ExtendedKeyUsageExtension>> usages;
        struct Revocations
        {
            std::vector<std::uint8_t> issuer;
            std::vector<std::vector<std::uint8_t>> serials;
            std::vector<std::int64_t> times;
            std::vector<StoreCrlEntry> entries;
        };
        std::vector<Revocations> revocations;
        std::vector<StoreCrl> crls;
        std::map<std::vector<std::uint8_t>, std::int32_t> listed;
    };

    std::shared_ptr<const Snapshot> readFolders() const noexcept;
    bool listIsTrusted(CPKCS7::SignedData* list) const noexcept;
    std::shared_ptr<const Snapshot> current() noexcept;
    void watch(int notifications, int stop) noexcept;
    void stopWatcher() noexcept;

    std::filesystem::path m_rootsFolder;
    std::filesystem::path m_disallowedFolder;
    std::filesystem::path m_listFile;
    std::vector<std::vector<std::uint8_t>> m_listAnchors;
    std::function<std::int64_t()> m_now;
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
