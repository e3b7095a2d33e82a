#pragma once

#include <cstddef>
#include <cstdint>

namespace corelib
{

// A growable byte buffer. The valid bytes run from data() for size() bytes; consumed bytes at the front are
// dropped by the next growth or append, which moves the rest back to the block's start. Growth is geometric
// (one and a half times) and rounded to pages. Operations report failure by their result, never by throwing.
// Subclasses may replace the three allocation operations (all blocks go through them).
class CBuffer
{
public:
    CBuffer() noexcept = default;
    virtual ~CBuffer();
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;

    std::uint8_t* data() noexcept { return m_start; }
    const std::uint8_t* data() const noexcept { return m_start; }
    std::uint64_t size() const noexcept { return m_size; }
    std::uint64_t capacity() const noexcept { return m_capacity; }

    // Appends the 32-bit tag and the 32-bit length (little-endian), then the data.
    bool appendRecord(std::uint32_t tag, const void* data, std::uint32_t length);
    // The offset at which the data starts, or -1; a length of 0 answers the size and changes nothing.
    std::int64_t append(const void* data, std::uint64_t length);
    // Drops a trailing zero byte, then appends the text with its zero byte.
    std::int64_t appendString(const char* text);
    // Drops one trailing zero unit, appends count units and makes sure the buffer ends with a zero unit.
    std::int64_t appendWideString(const char16_t* text, std::uint64_t count);
    // Removes the range when it lies inside the data.
    bool erase(std::uint64_t offset, std::uint64_t length);
    // Hands over the block shrunk to the size (null and freed when empty); the buffer is left empty. The
    // block is released with release() of a buffer of the same kind.
    std::uint8_t* detach(std::uint64_t* sizeOut);
    void clear() noexcept;
    // Makes room for n more bytes and answers where they go (null on overflow or failure); commit makes
    // them part of the data.
    std::uint8_t* reserveTail(std::uint64_t n);
    bool commit(std::uint64_t n) noexcept;
    // Drops n bytes from the front (all of them when n exceeds the size).
    void consume(std::uint64_t n) noexcept;
    // Releases its own block and takes over the other's; the other is left empty.
    void takeFrom(CBuffer& other) noexcept;

    virtual void* reallocate(void* block, std::size_t newSize);
    virtual void* allocate(std::size_t size);
    virtual void release(void* block);

private:
    // Room for `more` bytes after the data, the data moved back to the block's start.
    bool ensureTail(std::uint64_t more);

    std::uint8_t* m_block = nullptr;
    std::uint8_t* m_start = nullptr;
    std::uint64_t m_capacity = 0;
    std::uint64_t m_size = 0;
};

}  // namespace corelib
