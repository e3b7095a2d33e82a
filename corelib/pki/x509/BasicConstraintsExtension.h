#pragma once

#include <cstdint>

#include "corelib/pki/x509/X509Extension.h"

namespace corelib
{

class BasicConstraintsExtension : public X509Extension
{
public:
    static constexpr const char* kOid = "2.5.29.19";

    ~BasicConstraintsExtension() override = default;
    // The identifier is not checked: callers looked the extension up by it.
    bool DecodeValue() noexcept override;

    bool IsCa() const noexcept { return m_ca; }
    // -1 when the extension sets no limit.
    std::int32_t GetPathLength() const noexcept { return m_pathLength; }

private:
    bool m_ca = false;
    std::int32_t m_pathLength = -1;
};

}  // namespace corelib
