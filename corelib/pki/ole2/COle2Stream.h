#pragma once

#include <cstdint>

#include "corelib/pki/ole2/CSectoredProviderInterface.h"
#include "corelib/pki/ole2/CStream.h"

namespace corelib
{

// A member stream of a compound file, read through its reader. It reads correctly until the next directory
// operation on that reader replaces the reader's current entry: callers finish one stream before moving on.
class COle2Stream : public streams::CStream
{
public:
    explicit COle2Stream(CSectoredProviderInterface* provider) noexcept : m_provider(provider) {}

    // Points the stream at the member the provider stands on, at position 0.
    void aim(std::uint64_t size) noexcept;

    std::uint32_t GetError() const noexcept override { return m_error; }
    // Keeps the first code.
    std::uint32_t SetError(std::uint32_t code) noexcept override;
    std::int64_t Seek(std::int64_t offset, std::int32_t origin) noexcept override;
    std::int64_t GetSize() noexcept override { return static_cast<std::int64_t>(m_size); }
    std::int64_t Tell() noexcept override { return static_cast<std::int64_t>(m_position); }
    std::int64_t Read(void* buffer, std::int64_t length) noexcept override;
    std::int64_t ReadAtPreserve(void* buffer, std::int64_t length, std::int64_t position) noexcept override;
    bool CopyTo(streams::CStream& output, std::int64_t length) noexcept override;
    std::int64_t Write(const void* buffer, std::int64_t length) noexcept override;
    std::int64_t WriteAtPreserve(const void* buffer, std::int64_t length, std::int64_t position) noexcept override;

private:
    std::int64_t readFrom(std::uint64_t position, std::uint8_t* buffer, std::int64_t length) noexcept;
    std::int64_t writeFrom(std::uint64_t position, const std::uint8_t* buffer, std::int64_t length) noexcept;

    std::uint32_t m_error = streams::kStreamErrorNotAimed;
    CSectoredProviderInterface* m_provider;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = 0;
};

}  // namespace corelib
