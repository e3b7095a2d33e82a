#pragma once

#include <cstdint>

namespace corelib
{

// What a verification reports about a file's signer, for the items the caller asked for (wanted bits).
// Records come from malloc and are released with free(), which also frees their buffers.
struct FileTrustInfo
{
    static constexpr std::uint32_t kWantSignerName = 0x01;
    static constexpr std::uint32_t kWantSerial = 0x02;
    static constexpr std::uint32_t kWantCertificatePath = 0x04;
    static constexpr std::uint32_t kWantIssuer = 0x08;
    static constexpr std::uint32_t kWantSelfIssued = 0x10;
    static constexpr std::uint32_t kWantThumbprint = 0x20;
    static constexpr std::uint32_t kWantIssuerIsSubject = 0x40;
    // Result flags.
    static constexpr std::uint32_t kSelfIssued = 0x1;
    static constexpr std::uint32_t kIssuerIsSubject = 0x2;
    static constexpr std::uint32_t kThroughCatalog = 0x4;

    std::int32_t status;
    std::uint32_t wanted;
    std::int32_t infoResult;
    wchar_t* text;
    std::uint64_t textCapacity;
    std::uint8_t* serial;
    std::uint64_t serialLength;
    wchar_t* issuer;
    std::uint64_t issuerCapacity;
    std::uint32_t resultFlags;
    std::uint8_t* thumbprint;
    std::uint64_t thumbprintLength;

    // Null when memory runs out.
    static FileTrustInfo* create(std::uint32_t wanted) noexcept;
    // 0 for null, else 1.
    static int free(FileTrustInfo* record) noexcept;

    // Texts are copied into buffers grown to hold them; bytes likewise.
    static bool setText(wchar_t*& buffer, std::uint64_t& capacity, const wchar_t* text) noexcept;
    static bool setBytes(std::uint8_t*& buffer, std::uint64_t& length, const std::uint8_t* bytes,
                         std::uint64_t count) noexcept;
};

}  // namespace corelib
