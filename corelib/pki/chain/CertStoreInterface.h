#pragma once

#include <cstdint>

#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/x509/ExtendedKeyUsageExtension.h"
#include "corelib/pki/x509/X509Certificate.h"

namespace corelib
{

// One certificate of a trust store: its encoding, as the store holds it.
struct StoreCertificate
{
    const std::uint8_t* encoded = nullptr;
    std::uint64_t length = 0;
};

// One revoked certificate of a store's revocation list: the serial number's octets as the list holds them
// and the revocation time.
struct StoreCrlEntry
{
    const std::uint8_t* serial = nullptr;
    std::uint64_t serialLength = 0;
    std::int64_t revocationTime = 0;
};

struct StoreCrl
{
    const std::uint8_t* issuer = nullptr;  // the encoded issuer Name
    std::uint64_t issuerLength = 0;
    std::uint32_t entryCount = 0;
    const StoreCrlEntry* entries = nullptr;
};

// A store callback: kind 1 (store changed) gets a null request; kinds 2 and 3 (the chain's store vote and
// pre-check) get their request records.
using StoreCallback = std::int32_t (*)(void* context, void* request);

// The trust store a verification context takes roots, revocations and disallowed answers from.
class CertStoreInterface
{
public:
    static constexpr std::uint32_t kStoreChanged = 1;
    static constexpr std::uint32_t kStoreVote = 2;
    static constexpr std::uint32_t kStorePreCheck = 3;
    // CheckDisallowed answers.
    static constexpr std::int32_t kIdentifiersFailed = 0;
    static constexpr std::int32_t kNotListed = 1;

    virtual bool Open() noexcept = 0;
    virtual bool Close() noexcept = 0;
    virtual bool IsOpen() noexcept = 0;
    // The certificate after previous (the first for null); null after the last.
    virtual const StoreCertificate* EnumCertificates(const StoreCertificate* previous) noexcept = 0;
    virtual const StoreCrl* EnumCRLs(const StoreCrl* previous) noexcept = 0;
    virtual std::int32_t SetCallback(std::uint32_t kind, StoreCallback callback, void* context) noexcept = 0;
    // False when the store offers no slot of that kind; a slot may hold a null callback.
    virtual bool GetCallback(std::uint32_t kind, StoreCallback* callback, void** context) noexcept = 0;
    virtual CountedPtr<ExtendedKeyUsageExtension> GetExtendedKeyUsage(const StoreCertificate* certificate) noexcept = 0;
    virtual std::int32_t CheckDisallowed(X509Certificate* certificate) noexcept = 0;
    virtual ~CertStoreInterface() = default;
};

}  // namespace corelib
