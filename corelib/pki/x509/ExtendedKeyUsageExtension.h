#pragma once

#include <cstdint>

#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/x509/X509Extension.h"

namespace corelib
{

// The purposes a CheckPurposes call asks for: mode 0 all of them, mode 1 any one; indexes are the bit
// numbers of ExtendedKeyUsageExtension's purposes.
struct PurposeList
{
    std::uint32_t mode = 0;
    std::uint32_t count = 0;
    const std::uint32_t* purposes = nullptr;
};

class ExtendedKeyUsageExtension : public X509Extension
{
public:
    static constexpr const char* kOid = "2.5.29.37";
    static constexpr std::uint32_t kServerAuth = 0;
    static constexpr std::uint32_t kClientAuth = 1;
    static constexpr std::uint32_t kCodeSigning = 2;
    static constexpr std::uint32_t kEmailProtection = 3;
    static constexpr std::uint32_t kTimeStamping = 7;
    static constexpr std::uint32_t kOcspSigning = 8;
    static constexpr std::uint32_t kAnyExtendedKeyUsage = 9;

    ~ExtendedKeyUsageExtension() override = default;
    bool DecodeValue() noexcept override;

    // An extension made from its value octets alone, decoded; empty when they do not decode.
    static CountedPtr<ExtendedKeyUsageExtension> FromBytes(const ByteArray& value) noexcept;

    std::uint32_t GetPurposes() const noexcept { return m_purposes; }
    bool HasPurpose(std::uint32_t index) const noexcept;
    bool CheckPurposes(const PurposeList* list) const noexcept;

private:
    std::uint32_t m_purposes = 0;
};

}  // namespace corelib
