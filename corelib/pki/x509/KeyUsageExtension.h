#pragma once

#include <cstdint>

#include "corelib/pki/x509/X509Extension.h"

namespace corelib
{

class KeyUsageExtension : public X509Extension
{
public:
    static constexpr const char* kOid = "2.5.29.15";
    // Bits of the usage value: the first octet of the BIT STRING is the high byte.
    static constexpr std::uint32_t kDigitalSignature = 0x8000;
    static constexpr std::uint32_t kKeyCertSign = 0x0400;
    static constexpr std::uint32_t kCrlSign = 0x0200;
    static constexpr std::uint32_t kDecipherOnly = 0x0080;

    ~KeyUsageExtension() override = default;
    bool DecodeValue() noexcept override;

    std::uint32_t GetUsage() const noexcept { return m_usage; }

protected:
    void OnCopied() noexcept override;

private:
    std::uint32_t m_usage = 0;
};

}  // namespace corelib
