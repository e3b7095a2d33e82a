// The reputation service's reply reader on any bytes. The first byte's low bit says whether the harness first
// puts the right CRC-16 of the header and CRC-32 of the payload in place (the header form and payload length as
// the input has them), so that most inputs reach the records rather than stopping at a checksum; the rest is the
// reply, in a block of exactly its size. Every record of the walk is asked for every field, whose bytes must
// lie inside the reply.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "corelib/runtime/Checksums.h"
#include "corelib/runtime/ReputationReplyReader.h"

namespace
{

// A walk stops here: the record count is 16 bits, and each step must advance.
constexpr int kMostRecords = 70000;

std::uint32_t littleEndian32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void putLittleEndian(std::uint8_t* p, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The two header forms: the header's size, where the payload length (then its CRC-32) lies.
void fixChecksums(std::uint8_t* reply, std::size_t length)
{
    if (length < 5 || (reply[4] != 1 && reply[4] != 2))
        return;
    const std::size_t headerSize = reply[4] == 1 ? 18 : 42;
    const std::size_t lengthAt = reply[4] == 1 ? 10 : 34;
    if (length < headerSize)
        return;
    const std::uint32_t payloadLength = littleEndian32(reply + lengthAt);
    if (payloadLength <= length - headerSize)
        putLittleEndian(reply + lengthAt + 4, corelib::crc32Update(reply + headerSize, payloadLength, 0), 4);
    putLittleEndian(reply, corelib::crc16Update(reply + 2, headerSize - 2, 0), 2);
}

void checkInside(const std::uint8_t* field, std::size_t fieldSize, const std::uint8_t* reply, std::size_t length)
{
    if (fieldSize != 0 && (field < reply || field + fieldSize > reply + length))
        __builtin_trap();
}

void askFields(const corelib::ReputationReplyReader& reader, const std::uint8_t* reply, std::size_t length)
{
    for (int field = -1; field <= 32; ++field)
    {
        const std::uint8_t* bytes = nullptr;
        std::size_t fieldSize = 0;
        if (corelib::replyReaderField(reader, field, bytes, fieldSize) == 0)
            checkInside(bytes, fieldSize, reply, length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t length = size - 1;
    std::unique_ptr<std::uint8_t[]> reply(new std::uint8_t[length == 0 ? 1 : length]);
    std::memcpy(reply.get(), data + 1, length);
    if (data[0] & 1)
        fixChecksums(reply.get(), length);

    corelib::ReputationReplyReader reader;
    int extraStatus = 0;
    const int parsed = corelib::replyReaderParse(reader, reply.get(), length, extraStatus);
    corelib::replyReaderType(reader);
    corelib::replyReaderRecordCount(reader);
    corelib::replyReaderServerId(reader);
    if (parsed != 0)
        return 0;
    if (reader.payload + reader.payloadLength > reply.get() + length)
        __builtin_trap();
    static const std::uint8_t kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    corelib::replyReaderVerify(reader, kKey);
    askFields(reader, reply.get(), length);
    if (corelib::replyReaderFirst(reader) != 0)
        return 0;
    for (int records = 0; records < kMostRecords; ++records)
    {
        askFields(reader, reply.get(), length);
        const std::uint64_t before = reader.position;
        if (corelib::replyReaderNext(reader) != 0)
            break;
        if (reader.position <= before)
            __builtin_trap();
    }
    return 0;
}
