/*
 * Reads the signature stream of a compound file and computes the digest over its other members.
 * Each public method wraps the stream and opens a reader of its own, so no state is kept between
 * calls. The digest walks the storages recursively through that one reader, whose current
 * directory follows the walk, so each storage entered has to be left again before its next sibling
 * is opened by name.
 */
#include "corelib/pki/signedobj/SignedObjectStructuredStorage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "corelib/pki/ole2/COle2.h"
#include "corelib/pki/signedobj/AuthStreamWrapper.h"

namespace corelib
{

namespace
{

// The literal is split because a hexadecimal escape takes every hex digit after it, and the D of
// the name would become part of the number.
constexpr char16_t kSignatureStreamName[] = u"\x0005"
                                            u"DigitalSignature";
constexpr std::uint32_t kCopyChunk = 65536;
constexpr std::int32_t kMaxStorageDepth = 100;

const std::uint8_t kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Stops at 32 units, so a name that fills its field without a terminator is not read past its end.
std::uint32_t unitCount(const char16_t* name) noexcept
{
    std::uint32_t length = 0;
    while (length < 32 && name[length] != 0)
        ++length;
    return length;
}

// The names' UTF-16LE images compared byte by byte; on an equal prefix the shorter name first.
bool sortsBefore(const Ole2DirectoryRecord& first, const Ole2DirectoryRecord& second) noexcept
{
    const std::uint32_t firstUnits = unitCount(first.name);
    const std::uint32_t secondUnits = unitCount(second.name);
    const std::uint32_t shorter = firstUnits < secondUnits ? firstUnits : secondUnits;
    for (std::uint32_t i = 0; i < shorter; ++i)
    {
        // The low byte is compared first, which differs from comparing code units: U+0100 has the
        // bytes 00 01 and sorts before U+0041 with 41 00.
        const std::uint8_t a[2] = {static_cast<std::uint8_t>(first.name[i] & 0xFF),
                                   static_cast<std::uint8_t>(first.name[i] >> 8)};
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(second.name[i] & 0xFF),
                                   static_cast<std::uint8_t>(second.name[i] >> 8)};
        if (a[0] != b[0])
            return a[0] < b[0];
        if (a[1] != b[1])
            return a[1] < b[1];
    }
    return firstUnits < secondUnits;
}

bool isSignatureName(const char16_t* name) noexcept
{
    // The size includes the terminating null, so a longer name that merely begins like this one
    // does not match.
    return std::memcmp(name, kSignatureStreamName, sizeof kSignatureStreamName) == 0;
}

// Owns a stream the reader opened, which may be null. Declared after the reader where it is used,
// so the stream is deleted before the reader goes.
struct StreamHolder
{
    explicit StreamHolder(COle2Stream* opened) noexcept : stream(opened) {}
    ~StreamHolder() { delete stream; }
    StreamHolder(const StreamHolder&) = delete;
    StreamHolder& operator=(const StreamHolder&) = delete;
    COle2Stream* stream;
};

bool compoundSignatureAtStart(IAuthStream* stream) noexcept
{
    if (stream == nullptr || stream->Seek(0, 0) != 0)
        return false;
    std::uint8_t first[8];
    return stream->Read(first, sizeof first) == static_cast<std::int64_t>(sizeof first) &&
           std::memcmp(first, kCompoundSignature, sizeof first) == 0;
}

}  // namespace

bool SignedObjectStructuredStorage::Recognize(IAuthStream* stream) noexcept
{
    if (!compoundSignatureAtStart(stream))
        return false;
    AuthStreamWrapper wrapper(stream);
    COle2 reader(&wrapper);
    if (reader.Open() != 0)
        return false;
    StreamHolder signature(reader.OpenStreamW(kSignatureStreamName));
    return signature.stream != nullptr;
}

std::int32_t SignedObjectStructuredStorage::GetSignature(IAuthStream* stream, ByteArray& signature) noexcept
{
    if (stream == nullptr)
        return 21;
    if (stream->Seek(0, 0) != 0)
        return 49;
    AuthStreamWrapper wrapper(stream);
    COle2 reader(&wrapper);
    if (reader.Open() != 0)
        return 47;
    StreamHolder member(reader.OpenStreamW(kSignatureStreamName));
    if (member.stream == nullptr)
        return 1;
    const std::int64_t size = member.stream->GetSize();
    // An empty signature stream counts as no signature, like a missing one.
    if (size <= 0)
        return 1;
    if (size > kMaxSignatureSize)
        return 20;
    if (!signature.SetSize(size))
        return 12;
    if (member.stream->Read(signature.GetData(), size) != size)
        return 19;
    return 0;
}

// Hashes the reader's current storage, then each inner one by calling itself. On success the
// reader stands in the same storage as before; on failure it may be left further down, and the
// digest is given up.
std::int32_t SignedObjectStructuredStorage::hashStorage(COle2& reader, IHashAlgorithm* hash, std::uint8_t* buffer,
                                                        std::int32_t depth) noexcept
{
    std::uint8_t classId[16];
    if (!reader.currentStorageClassId(classId))
        return 50;
    CArrayNoThrow<Ole2DirectoryRecord> records;
    if (reader.ListDirectoryW(records) != 0 || records.GetSize() == 0)
        return 50;
    // The digest depends on the order of the members, so the listing order of the reader must not
    // decide it.
    std::sort(records.GetData(), records.GetData() + records.GetSize(), sortsBefore);
    for (std::int64_t i = 0; i < records.GetSize(); ++i)
    {
        const Ole2DirectoryRecord& record = records[i];
        if (record.kind == 0)
        {
            if (isSignatureName(record.name))
                continue;
            StreamHolder member(reader.OpenStreamW(record.name));
            if (member.stream == nullptr)
                return 19;
            std::int64_t remaining = member.stream->GetSize();
            while (remaining > 0)
            {
                // A stream of 150000 bytes is hashed as 65536, 65536 and 18928 bytes. The
                // recursion can share the buffer because a chunk is hashed before anything else is
                // read.
                const std::int64_t want = remaining < kCopyChunk ? remaining : kCopyChunk;
                if (member.stream->Read(buffer, want) != want)
                    return 19;
                hash->update(buffer, 0, static_cast<std::uint64_t>(want));
                remaining -= want;
            }
        }
        else if (record.kind == 1)
        {
            // The root has depth 0, so a storage at depth 100 is still hashed and one inside it is
            // refused.
            if (depth >= kMaxStorageDepth)
                return 51;
            if (reader.ChangeDirectoryW(record.name) != 0)
                return 50;
            const std::int32_t inner = hashStorage(reader, hash, buffer, depth + 1);
            if (inner != 0)
                return inner;
            // Names are looked up in the current storage, so the next record is found only after
            // going back.
            if (reader.ChangeDirectoryW(u"..") != 0)
                return 50;
        }
        else
        {
            return 19;
        }
    }
    // The class identifier comes after the members, so an inner storage's identifier precedes
    // whatever follows it in the outer one.
    hash->update(classId, 0, sizeof classId);
    return 0;
}

std::int32_t SignedObjectStructuredStorage::ComputeDigest(IAuthStream* stream, IHashAlgorithm* hash) noexcept
{
    if (stream == nullptr || hash == nullptr)
        return 18;
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(kCopyChunk));
    if (buffer == nullptr)
        return 12;
    // Stands when the seek fails; otherwise replaced by the result of the walk.
    std::int32_t status = 49;
    if (stream->Seek(0, 0) == 0)
    {
        AuthStreamWrapper wrapper(stream);
        COle2 reader(&wrapper);
        status = reader.Open() != 0 ? 47 : hashStorage(reader, hash, buffer, 0);
        // After a failure the hash object stays unfinished, with part of the file already fed to
        // it.
        if (status == 0)
            hash->finish(nullptr, 0, 0);
    }
    std::free(buffer);
    return status;
}

}  // namespace corelib
