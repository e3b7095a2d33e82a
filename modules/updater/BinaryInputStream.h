#pragma once

#include <cstdint>

#include "modules/updater/IInputStream.h"

namespace updater
{
// Wraps another input stream (not owned, never closed by this one) and adds reads of fixed-width integers in
// either byte order. Without an inner stream every operation answers 12.
class BinaryInputStream : public IInputStream
{
public:
    BinaryInputStream() = default;
    explicit BinaryInputStream(IInputStream* inner) : m_inner(inner) {}

    int setStream(IInputStream* inner);

    int close() override;
    int available(std::uint64_t& count) override;
    // Repeats the inner read until length bytes came or a read delivered none; the end after some bytes is a
    // success, at once 3.
    int read(void* destination, std::uint64_t length, std::uint64_t& count) override;
    // Repeats the inner readWith, handing the caller's callback this stream and the destination offset of what
    // came so far, until maximum bytes came, a call delivered none or the callback failed; the end after some
    // bytes is a success, at once 3.
    int readWith(StreamReadCallback callback, void* context, std::uint64_t maximum, std::uint64_t& count) override;
    int seek(std::int64_t offset, int origin) override;
    int tell(std::uint64_t& position) override;

    // 15 unless exactly the value's bytes came; the read's own status when it failed.
    int readBool(bool& value);
    int readU8(std::uint8_t& value);
    int readU16BE(std::uint16_t& value);
    int readU16LE(std::uint16_t& value);
    int readU32BE(std::uint32_t& value);
    int readU32LE(std::uint32_t& value);
    int readU64BE(std::uint64_t& value);
    int readU64LE(std::uint64_t& value);

private:
    int readExactly(std::uint8_t* bytes, std::uint64_t length);
    template <typename T, bool kBigEndian>
    int readInteger(T& value);

    IInputStream* m_inner = nullptr;
};

}  // namespace updater
