#include "corelib/runtime/StreamZipCreator.h"

#include "corelib/runtime/CStream.h"
#include "corelib/runtime/Checksums.h"
#include "corelib/runtime/RuntimeStatus.h"

#include <algorithm>
#include <array>
#include <new>

namespace corelib
{

namespace
{

constexpr std::uint64_t kZipChunk = 65535;
constexpr std::uint32_t kCentralHeaderSize = 46;
constexpr std::uint32_t kCentralExtraSize = 28;

std::string narrowPassword(std::optional<std::u16string_view> password)
{
    if (!password || password->empty() || !isAsciiText(*password))
        return {};
    return toUtf8String(*password);
}

class RecordBytes
{
public:
    void put16(std::uint16_t value)
    {
        m_bytes.push_back(static_cast<std::uint8_t>(value));
        m_bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void put32(std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void put64(std::uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    const std::vector<std::uint8_t>& bytes() const noexcept { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

bool writeAll(CStream& output, const void* data, std::uint64_t size)
{
    return size == 0 || output.write(-1, data, size) == static_cast<std::int64_t>(size);
}

// Reads size bytes of the input from its start into the buffer, a chunk at a time, and hands each chunk's length
// and whether it is the last to consume. A failed seek answers seekFault, a short read readFault, and the first
// status consume gives other than success ends the reading with it.
template <typename Consume>
int readInChunks(CStream& input, std::vector<std::uint8_t>& buffer, std::uint64_t size, int seekFault, int readFault,
                 Consume consume)
{
    if (input.seek(0, 0) != 0)
        return seekFault;
    for (std::uint64_t done = 0; done < size;)
    {
        const std::uint64_t chunk = std::min(size - done, kZipChunk);
        if (input.read(-1, buffer.data(), chunk) != static_cast<std::int64_t>(chunk))
            return readFault;
        done += chunk;
        if (const int status = consume(chunk, done == size); status != kStatusSuccess)
            return status;
    }
    return kStatusSuccess;
}

}  // namespace

StreamZipCreator::StreamZipCreator(CStream* output, std::optional<std::u16string_view> password, std::uint16_t method,
                                   RandomSource random)
    : m_cipher(narrowPassword(password), random), m_method(method), m_output(output)
{
    m_deflater.init(this);
}

StreamZipCreator::~StreamZipCreator()
{
    m_deflater.end();
}

int StreamZipCreator::addStream(CStream& input)
{
    return addEntry(input, nullptr, std::nullopt);
}

int StreamZipCreator::consume(std::uint8_t* data, std::uint64_t length)
{
    if (encrypting())
        m_cipher.encrypt(data, length);
    return writeAll(*m_output, data, length) ? kStatusSuccess : kStatusWriteFault;
}

int StreamZipCreator::writeHead(const ZipEntry& entry, bool withEncryptionHeader)
{
    if (m_output->seek(static_cast<std::int64_t>(entry.offset), 0) != static_cast<std::int64_t>(entry.offset))
        return kStatusZipNoPosition;
    if (!writeAll(*m_output, entry.header.data(), entry.header.size()) ||
        !writeAll(*m_output, entry.name.data(), entry.name.size()))
        return kStatusWriteFault;
    if (!writeAll(*m_output, entry.extra.data(), entry.extra.size()))
        return kStatusZipRecordShort;
    if (withEncryptionHeader && encrypting())
    {
        std::array<std::uint8_t, kZipEncryptionHeaderSize> header{};
        // Without random bytes the header would be predictable: the entry fails rather than being written
        // with a weak one.
        if (!m_cipher.startEntry(entry.crc(), header))
            return kStatusFailure;
        if (!writeAll(*m_output, header.data(), header.size()))
            return kStatusFailure;
    }
    return kStatusSuccess;
}

int StreamZipCreator::addEntry(CStream& input, const char* name, std::optional<std::uint64_t> fileTime)
{
    if (m_finished || m_output == nullptr)
        return kStatusFailure;
    const std::int64_t inputSize = input.size();
    if (inputSize < 0)
        return kStatusInvalidArgument;
    const std::int64_t offset = m_output->seek(0, 1);
    if (offset < 0)
        return kStatusZipNoPosition;
    const auto size = static_cast<std::uint64_t>(inputSize);
    try
    {
        if (m_buffer.size() < kZipChunk)
            m_buffer.resize(kZipChunk);
        std::uint32_t crc = 0;
        if (size != 0)
        {
            const int read =
                readInChunks(input, m_buffer, size, kStatusFailure, kStatusFailure, [&](std::uint64_t chunk, bool) {
                    crc = crc32Update(m_buffer.data(), chunk, crc);
                    return kStatusSuccess;
                });
            if (read != kStatusSuccess)
                return read;
        }
        if (!m_deflater.restart())
            return kStatusFailure;
        ZipEntry entry(static_cast<std::uint64_t>(offset), m_method, fileTime, m_encrypt, crc, size);
        const bool named = name != nullptr ? zipEntrySetName(entry, name) : zipEntrySetNameFromStream(entry, input);
        if (!named)
            return kStatusInvalidArgument;
        const int status = writeEntry(input, entry, size, size <= kZipChunk);
        if (status != kStatusSuccess)
        {
            // Nothing of a failed entry stays in the archive.
            m_output->seek(offset, 0);
            m_output->write(-1, nullptr, 0);
            return status;
        }
        m_entries.push_back(std::move(entry));
    }
    catch (const std::bad_alloc&)
    {
        m_output->seek(offset, 0);
        m_output->write(-1, nullptr, 0);
        return kStatusOutOfMemory;
    }
    return kStatusSuccess;
}

int StreamZipCreator::writeEntry(CStream& input, ZipEntry& entry, std::uint64_t size, bool wholeInBuffer)
{
    if (const int status = writeHead(entry, true); status != kStatusSuccess)
        return status;
    if (!zipEntryIsStored(entry))
    {
        if (!m_deflater.isReady())
            return kStatusInvalidArgument;
        std::uint64_t total = 0;
        if (deflateEntry(input, size, wholeInBuffer, total) == kStatusSuccess && total <= size)
        {
            zipEntrySetCompressedSize(entry, total);
            const std::int64_t end = m_output->seek(0, 1);
            if (end < 0)
                return kStatusZipPositionLost;
            if (const int status = writeHead(entry, false); status != kStatusSuccess)
                return status;
            if (m_output->seek(end, 0) != end)
                return kStatusZipPositionLost;
            return kStatusSuccess;
        }
        // Larger than the input, or the compression failed: the entry is stored instead.
        zipEntryMakeStored(entry);
        zipEntrySetCompressedSize(entry, size);
        if (m_output->seek(static_cast<std::int64_t>(entry.offset), 0) < 0 || m_output->write(-1, nullptr, 0) != 0)
            return kStatusWriteFault;
        if (const int status = writeHead(entry, true); status != kStatusSuccess)
            return status;
    }
    return storeEntry(input, size);
}

int StreamZipCreator::deflateEntry(CStream& input, std::uint64_t size, bool wholeInBuffer, std::uint64_t& total)
{
    total = 0;
    if (wholeInBuffer)
        return m_deflater.compress(m_buffer.data(), size, true, &total);
    return readInChunks(input, m_buffer, size, kStatusFailure, kStatusFailure, [&](std::uint64_t chunk, bool last) {
        std::uint64_t produced = 0;
        const int status = m_deflater.compress(m_buffer.data(), chunk, last, &produced);
        if (status == kStatusSuccess)
            total += produced;
        return status;
    });
}

int StreamZipCreator::storeEntry(CStream& input, std::uint64_t size)
{
    if (size == 0)
        return kStatusSuccess;
    return readInChunks(input, m_buffer, size, kStatusZipPositionLost, kStatusReadFault,
                        [&](std::uint64_t chunk, bool) {
                            if (encrypting())
                                m_cipher.encrypt(m_buffer.data(), chunk);
                            return writeAll(*m_output, m_buffer.data(), chunk) ? kStatusSuccess : kStatusWriteFault;
                        });
}

int StreamZipCreator::finish()
{
    if (m_output == nullptr)
        return kStatusInvalidArgument;
    if (m_finished)
        return kStatusInvalidArgument;
    int status = kStatusSuccess;
    if (m_entries.empty())
        status = kStatusFailure;
    else if (m_encrypt && !m_cipher.passwordUsable())
        status = kStatusInvalidArgument;
    else
    {
        try
        {
            status = writeDirectory();
        }
        catch (const std::bad_alloc&)
        {
            status = kStatusOutOfMemory;
        }
    }
    if (status != kStatusSuccess)
    {
        m_output->seek(0, 0);
        m_output->write(-1, nullptr, 0);
        return status;
    }
    m_finished = true;
    return kStatusSuccess;
}

int StreamZipCreator::writeDirectory()
{
    const std::int64_t directoryOffset = m_output->seek(0, 1);
    if (directoryOffset < 0)
        return kStatusZipNoPosition;
    std::uint64_t count = 0;
    std::uint64_t directorySize = 0;
    for (const ZipEntry& entry : m_entries)
    {
        RecordBytes header;
        header.put32(0x02014B50u);
        header.put16(45);
        header.put16(45);
        header.put16(entry.flags());
        header.put16(entry.method());
        header.put16(entry.dosTime());
        header.put16(entry.dosDate());
        header.put32(entry.crc());
        header.put32(0xFFFFFFFFu);
        header.put32(0xFFFFFFFFu);
        header.put16(static_cast<std::uint16_t>(entry.name.size()));
        header.put16(kCentralExtraSize);
        header.put16(0);
        header.put16(0);
        header.put16(0);
        header.put32(0);
        header.put32(0xFFFFFFFFu);
        if (!writeAll(*m_output, header.bytes().data(), header.bytes().size()) ||
            !writeAll(*m_output, entry.name.data(), entry.name.size()))
            return kStatusWriteFault;
        RecordBytes extra;
        extra.put16(0x0001);
        extra.put16(24);
        extra.put64(entry.size());
        extra.put64(entry.compressedSize());
        extra.put64(entry.offset);
        if (!writeAll(*m_output, extra.bytes().data(), extra.bytes().size()))
            return kStatusZipRecordShort;
        ++count;
        directorySize += kCentralHeaderSize + entry.name.size() + kCentralExtraSize;
    }
    const std::int64_t recordOffset = m_output->seek(0, 1);
    if (recordOffset < 0)
        return kStatusZipPositionLost;
    RecordBytes record;
    record.put32(0x06064B50u);
    record.put64(44);
    record.put16(45);
    record.put16(45);
    record.put32(0);
    record.put32(0);
    record.put64(count);
    record.put64(count);
    record.put64(directorySize);
    record.put64(static_cast<std::uint64_t>(directoryOffset));
    if (!writeAll(*m_output, record.bytes().data(), record.bytes().size()))
        return kStatusZipRecordShort;
    if (count != m_entries.size())
        return kStatusFailure;
    RecordBytes locator;
    locator.put32(0x07064B50u);
    locator.put32(0);
    locator.put64(static_cast<std::uint64_t>(recordOffset));
    locator.put32(1);
    if (!writeAll(*m_output, locator.bytes().data(), locator.bytes().size()))
        return kStatusZipRecordShort;
    RecordBytes end;
    end.put32(0x06054B50u);
    end.put16(0);
    end.put16(0);
    end.put16(0xFFFF);
    end.put16(0xFFFF);
    end.put32(0xFFFFFFFFu);
    end.put32(0xFFFFFFFFu);
    end.put16(0);
    if (!writeAll(*m_output, end.bytes().data(), end.bytes().size()))
        return kStatusWriteFault;
    return kStatusSuccess;
}

}  // namespace corelib
