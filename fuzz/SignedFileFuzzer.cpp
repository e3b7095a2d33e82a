// The signed-file readers on any bytes: the PE image reader and the compound-file reader with the
// storage-tree digest take the input apart, walk every storage and read every stream, and neither crash, hang
// nor read outside the input.
#include <cstddef>
#include <cstdint>

#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/ole2/COle2.h"
#include "corelib/pki/signedobj/AuthStreamWrapper.h"
#include "corelib/pki/signedobj/MemoryAuthStream.h"
#include "corelib/pki/signedobj/SignedObjectPE.h"
#include "corelib/pki/signedobj/SignedObjectStructuredStorage.h"

namespace
{

void readTree(corelib::COle2& reader, int depth)
{
    corelib::CArrayNoThrow<corelib::Ole2DirectoryRecord> records;
    if (depth > 8 || reader.ListDirectoryW(records) != 0)
        return;
    for (std::int64_t i = 0; i < records.GetSize(); ++i)
    {
        const corelib::Ole2DirectoryRecord record = records[i];
        if (record.kind == 1)
        {
            if (reader.ChangeDirectoryW(record.name) == 0)
            {
                readTree(reader, depth + 1);
                reader.ChangeDirectoryW(u"..");
            }
            continue;
        }
        corelib::COle2Stream* stream = reader.OpenStreamW(record.name);
        if (stream == nullptr)
            continue;
        std::uint8_t chunk[4096];
        // A stream's size comes from the input: read a bounded amount of it.
        for (int reads = 0; reads < 64 && stream->Read(chunk, sizeof chunk) > 0; ++reads)
        {
        }
        stream->Seek(-1, 2);
        stream->ReadAtPreserve(chunk, 1, 0);
        delete stream;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    corelib::MemoryAuthStream input(data, static_cast<std::int64_t>(size));
    corelib::ByteArray signature;

    corelib::SignedObjectPE pe;
    pe.Recognize(&input);
    pe.GetSignature(&input, signature);
    auto peHash = corelib::createHashAlgorithm(corelib::HashAlgorithm::SHA256);
    pe.ComputeDigest(&input, peHash.get());

    corelib::SignedObjectStructuredStorage storage;
    storage.Recognize(&input);
    signature.Clear();
    storage.GetSignature(&input, signature);
    auto storageHash = corelib::createHashAlgorithm(corelib::HashAlgorithm::SHA256);
    storage.ComputeDigest(&input, storageHash.get());

    input.Seek(0, 0);
    corelib::AuthStreamWrapper wrapper(&input);
    corelib::COle2 reader(&wrapper);
    if (reader.Open() == 0)
        readTree(reader, 0);
    return 0;
}
