// The resource module's text container on any bytes: the core's check of the container (header, language table,
// item lists, blocks, each with its CRC-32), then every block the container lends, read as the module reads a
// text block (its offset table and items). With the first byte's low bit set the harness first puts the right
// CRCs in place, so that most inputs get past the checks to the blocks; the rest is the container. Each block is
// copied into a block of exactly its size, so that a read past its end is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include <zlib.h>

#include "platform/modules/ResourceContainer.h"
#include "resmod/texts/TextBlockCache.h"

namespace
{

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kLanguageEntrySize = 16;
constexpr std::size_t kItemSize = 24;
// The walk asks for this many blocks at most: a container of a few KB can name millions.
constexpr std::uint64_t kMostBlocks = 4096;

std::uint32_t readU32(const std::uint8_t* at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

void writeU32(std::uint8_t* at, std::uint32_t value)
{
    std::memcpy(at, &value, sizeof(value));
}

std::uint32_t crcOf(const std::uint8_t* data, std::uint64_t size)
{
    return static_cast<std::uint32_t>(::crc32(0L, data, static_cast<uInt>(size)));
}

bool fits(std::uint64_t offset, std::uint64_t size, std::uint64_t total)
{
    return offset <= total && size <= total - offset;
}

// Puts the CRC of every list and block that lies inside the bytes in its place, as the container's writer does.
void fixChecksums(std::uint8_t* bytes, std::size_t size)
{
    if (size < kHeaderSize)
        return;
    std::uint8_t* body = bytes + kHeaderSize;
    const std::uint64_t bodySize = size - kHeaderSize;
    const std::uint64_t languages = readU32(bytes + 4);
    if (!fits(0, languages * kLanguageEntrySize, bodySize))
        return;
    std::uint64_t blocks = 0;
    for (std::uint64_t l = 0; l < languages; ++l)
    {
        std::uint8_t* entry = body + l * kLanguageEntrySize;
        const std::uint64_t items = readU32(entry + 4);
        const std::uint64_t listOffset = readU32(entry + 8);
        if (!fits(listOffset, items * kItemSize, bodySize))
            continue;
        for (std::uint64_t i = 0; i < items && blocks++ < kMostBlocks; ++i)
        {
            std::uint8_t* item = body + listOffset + i * kItemSize;
            const std::uint32_t blockSize = readU32(item + 4);
            const std::uint32_t offset = readU32(item + 8);
            if (blockSize >= 4 && fits(offset, blockSize, bodySize))
                writeU32(item + 16, crcOf(body + offset, blockSize));
        }
        writeU32(entry + 12, crcOf(body + listOffset, items * kItemSize));
    }
    writeU32(bytes + 8, crcOf(body, languages * kLanguageEntrySize));
}

void readBlock(std::span<const std::uint8_t> block)
{
    if (block.empty())
        return;
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[block.size()]);
    std::memcpy(copy.get(), block.data(), block.size());
    const resmod::TextBlockView view(copy.get());
    if (!view.usable())
        return;
    for (std::uint32_t i = 0; i <= view.itemCount(); ++i)
    {
        std::uint32_t itemSize = 0;
        const std::uint8_t* item = view.itemData(i, itemSize);
        if (item != nullptr && (item < copy.get() || item + itemSize > copy.get() + block.size()))
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::size_t length = size - 1;
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[length == 0 ? 1 : length]);
    std::memcpy(bytes.get(), data + 1, length);
    if (data[0] & 1)
        fixChecksums(bytes.get(), length);
    const auto container = modcore::ResourceContainer::open({bytes.get(), length});
    if (!container)
        return 0;
    // The languages and resource ids the container names, each asked for as the module asks.
    const std::uint8_t* body = bytes.get() + kHeaderSize;
    const std::uint64_t languages = readU32(bytes.get() + 4);
    std::uint64_t blocks = 0;
    for (std::uint64_t l = 0; l < languages && blocks < kMostBlocks; ++l)
    {
        const std::uint8_t* entry = body + l * kLanguageEntrySize;
        const std::uint32_t lcid = readU32(entry);
        const std::uint64_t items = readU32(entry + 4);
        const std::uint64_t listOffset = readU32(entry + 8);
        for (std::uint64_t i = 0; i < items && blocks++ < kMostBlocks; ++i)
        {
            const std::span<const std::uint8_t> block =
                container->block(lcid, readU32(body + listOffset + i * kItemSize));
            if (!block.empty() && (block.data() < bytes.get() || block.data() + block.size() > bytes.get() + length))
                __builtin_trap();
            readBlock(block);
        }
        container->block(lcid, 0xFFFFFFFFu);
    }
    container->block(0, 0);
    return 0;
}
