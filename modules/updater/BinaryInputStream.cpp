/*
 * Draws bytes from a borrowed inner stream and builds fixed-width integers out of them. The
 * integer readers end in readExactly, which calls read; that loops over the inner stream until the
 * request is filled, so a value split across several inner reads still decodes. The stream
 * position lives in the inner stream alone, so bytes taken by a read that falls short are not put
 * back.
 */
#include "modules/updater/BinaryInputStream.h"

namespace updater
{
namespace
{
template <typename T>
T decodeLittleEndian(const std::uint8_t* bytes)
{
    T value = 0;
    // Starts at the last byte, the most significant one: bytes 34 12 (hex) give 0x12, then 0x1234.
    // Testing before the decrement lets the unsigned index stop after 0.
    for (std::size_t i = sizeof(T); i-- > 0;)
        value = static_cast<T>((value << 8) | bytes[i]);
    return value;
}

template <typename T>
T decodeBigEndian(const std::uint8_t* bytes)
{
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<T>((value << 8) | bytes[i]);
    return value;
}
}  // namespace

// Swaps the pointer without closing the previous stream. Null is accepted and makes later calls
// answer kNoInnerStream.
int BinaryInputStream::setStream(IInputStream* inner)
{
    m_inner = inner;
    return streamstatus::kOk;
}

// The close is passed on to the inner stream, and the pointer is kept, so later calls still reach
// that stream.
int BinaryInputStream::close()
{
    return m_inner == nullptr ? streamstatus::kNoInnerStream : m_inner->close();
}

int BinaryInputStream::available(std::uint64_t& count)
{
    return m_inner == nullptr ? streamstatus::kNoInnerStream : m_inner->available(count);
}

int BinaryInputStream::read(void* destination, std::uint64_t length, std::uint64_t& count)
{
    count = 0;
    if (m_inner == nullptr)
        return streamstatus::kNoInnerStream;
    auto* bytes = static_cast<std::uint8_t*>(destination);
    while (count < length)
    {
        std::uint64_t delivered = 0;
        const int status = m_inner->read(bytes + count, length - count, delivered);
        if (status == streamstatus::kEnd)
            return count > 0 ? streamstatus::kOk : streamstatus::kEnd;
        // On a failure, count still holds the bytes that arrived before it.
        if (status != streamstatus::kOk)
            return status;
        // A successful read of nothing would otherwise repeat forever.
        if (delivered == 0)
            break;
        count += delivered;
    }
    return streamstatus::kOk;
}

int BinaryInputStream::readWith(StreamReadCallback callback, void* context, std::uint64_t maximum, std::uint64_t& count)
{
    count = 0;
    if (m_inner == nullptr)
        return streamstatus::kNoInnerStream;
    struct Forward
    {
        BinaryInputStream* self;
        StreamReadCallback callback;
        void* context;
        std::uint64_t total;
        int result;
    } forward{this, callback, context, 0, streamstatus::kOk};
    // The lambda captures nothing, so the caller's callback, its context and the running total
    // reach it through the state pointer.
    const StreamReadCallback adapter = [](IInputStream*, void* state, const std::uint8_t* source, std::uint64_t offset,
                                          std::uint64_t length, std::uint64_t& taken) {
        auto& f = *static_cast<Forward*>(state);
        // The offset is shifted by what earlier inner calls delivered: with 100 bytes already
        // taken, an offset of 20 reaches the callback as 120.
        f.result = f.callback(f.self, f.context, source, offset + f.total, length, taken);
        return f.result;
    };
    while (forward.total < maximum)
    {
        std::uint64_t delivered = 0;
        const int status = m_inner->readWith(adapter, &forward, maximum - forward.total, delivered);
        if (status == streamstatus::kEnd)
        {
            count = forward.total;
            return forward.total > 0 ? streamstatus::kOk : streamstatus::kEnd;
        }
        if (status != streamstatus::kOk)
        {
            count = forward.total;
            return status;
        }
        forward.total += delivered;
        // When the inner stream answers kOk although the callback failed, the loop ends here and
        // the caller gets kOk with the bytes taken so far, not the callback's status.
        if (delivered == 0 || forward.result != streamstatus::kOk)
            break;
    }
    count = forward.total;
    return streamstatus::kOk;
}

int BinaryInputStream::seek(std::int64_t offset, int origin)
{
    return m_inner == nullptr ? streamstatus::kNoInnerStream : m_inner->seek(offset, origin);
}

int BinaryInputStream::tell(std::uint64_t& position)
{
    return m_inner == nullptr ? streamstatus::kNoInnerStream : m_inner->tell(position);
}

int BinaryInputStream::readExactly(std::uint8_t* bytes, std::uint64_t length)
{
    std::uint64_t count = 0;
    const int status = read(bytes, length, count);
    if (status != streamstatus::kOk)
        return status;
    // With 3 bytes left, a 4-byte request gets kOk and a count of 3 from read, which becomes
    // kShortRead here; with none left, read has already answered kEnd.
    return count == length ? streamstatus::kOk : streamstatus::kShortRead;
}

int BinaryInputStream::readBool(bool& value)
{
    std::uint8_t byte = 0;
    const int status = readU8(byte);
    if (status == streamstatus::kOk)
        value = byte != 0;
    return status;
}

int BinaryInputStream::readU8(std::uint8_t& value)
{
    return readExactly(&value, 1);
}

template <typename T, bool kBigEndian>
int BinaryInputStream::readInteger(T& value)
{
    // Decoding from a local buffer leaves the caller's value untouched unless all its bytes
    // arrived.
    std::uint8_t bytes[sizeof(T)] = {};
    const int status = readExactly(bytes, sizeof(T));
    if (status == streamstatus::kOk)
        value = kBigEndian ? decodeBigEndian<T>(bytes) : decodeLittleEndian<T>(bytes);
    return status;
}

int BinaryInputStream::readU16BE(std::uint16_t& value)
{
    return readInteger<std::uint16_t, true>(value);
}

int BinaryInputStream::readU16LE(std::uint16_t& value)
{
    return readInteger<std::uint16_t, false>(value);
}

int BinaryInputStream::readU32BE(std::uint32_t& value)
{
    return readInteger<std::uint32_t, true>(value);
}

int BinaryInputStream::readU32LE(std::uint32_t& value)
{
    return readInteger<std::uint32_t, false>(value);
}

int BinaryInputStream::readU64BE(std::uint64_t& value)
{
    return readInteger<std::uint64_t, true>(value);
}

int BinaryInputStream::readU64LE(std::uint64_t& value)
{
    return readInteger<std::uint64_t, false>(value);
}

}  // namespace updater
