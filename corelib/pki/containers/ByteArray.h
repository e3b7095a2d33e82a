#pragma once

#include <cstdint>

#include "corelib/pki/containers/CArrayNoThrow.h"
#include "corelib/pki/containers/CountedPtr.h"

namespace corelib
{

using ByteBuffer = CArrayNoThrow<unsigned char>;

// A view of bytes [offset, offset + length) of a shared counted buffer. Copies share the buffer: a byte
// written through one copy is seen by all (no copy on write).
class ByteArray
{
public:
    ByteArray() noexcept = default;
    ByteArray(const ByteArray& other) noexcept = default;
    // Takes the offset and length unchecked: callers pass values inside other's buffer.
    ByteArray(const ByteArray& other, std::int64_t offset, std::int64_t length) noexcept;
    ByteArray& operator=(const ByteArray& other) noexcept;
    virtual ~ByteArray() = default;

    unsigned char* GetData() const noexcept;
    std::int64_t GetLength() const noexcept { return m_length; }
    bool IsEmpty() const noexcept { return m_length == 0; }
    bool HasBuffer() const noexcept { return static_cast<bool>(m_buffer); }
    // Unchecked: callers check the index against the length.
    unsigned char* ElementAt(std::int64_t index) const noexcept;
    unsigned char GetAt(std::int64_t index) const noexcept;

    bool SetSize(std::int64_t newSize, std::int64_t growthStep = -1) noexcept;
    bool Assign(std::int64_t length, const void* source, std::int64_t growthStep = -1) noexcept;
    bool CopyTo(std::int64_t sourceOffset, ByteArray& target, std::int64_t targetOffset,
                std::int64_t count) const noexcept;
    bool DeepCopy(const ByteArray& other) noexcept;
    bool CopyTail(const ByteArray& source, std::int64_t offset) noexcept;
    bool SetView(const ByteArray& source, std::int64_t offset, std::int64_t length) noexcept;
    std::int64_t Append(const ByteArray& other) noexcept;
    // Takes ownership of an array allocated with new; it is deleted with the last view on it.
    bool Attach(ByteBuffer* array) noexcept;
    void Clear() noexcept;
    void Reverse() noexcept;
    bool Equals(const ByteArray& other) const noexcept;
    bool EqualsBytes(std::int64_t length, const void* bytes) const noexcept;
    std::int64_t ToCString(char* output, std::int64_t capacity) const noexcept;
    // A copy without the leading zero octets; a single 0 stays of an all-zero array.
    bool stripLeadingZeros(ByteArray& output) const noexcept;

private:
    CountedPtr<ByteBuffer> m_buffer;
    std::int64_t m_offset = 0;
    std::int64_t m_length = 0;
};

// Orders byte arrays by length, then by content; -2 for a null operand.
std::int32_t CompareByteArrays(const ByteArray* first, const ByteArray* second) noexcept;

}  // namespace corelib
