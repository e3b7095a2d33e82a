/*
 * Holds the integers and keys that signatures are checked with, and turns the body of a public-key
 * packet into a CertifiedKey. Keys come about in two ways: init points at constant data that has
 * to outlive the key, while parseKeyPacket reads integers that own their bytes. isComplete and
 * KeyList::isValid are the gates before a key is used, so later code can take its integers without
 * testing each for null.
 */
#include "modules/updater/pgp/PublicKey.h"

#include <cstring>

#include "corelib/pki/hash/HashAlgorithm.h"
#include "modules/updater/BinaryInputStream.h"
#include "modules/updater/MemoryInputStream.h"
#include "modules/updater/pgp/PacketReader.h"
#include "modules/updater/pgp/Status.h"

namespace pgp
{

void Mpi::assign(std::uint16_t bitCount, std::span<const std::uint8_t> source)
{
    storage.assign(source.begin(), source.end());
    // The bit count decides the size: surplus source bytes are cut off and absent ones become
    // zeros at the end. data is set only after this, because the resize may move the storage.
    storage.resize((static_cast<std::size_t>(bitCount) + 7) / 8);
    bits = bitCount;
    data = storage.empty() ? nullptr : storage.data();
    owned = true;
}

void PublicKey::init(std::uint32_t keyKind, const std::uint8_t* id, std::uint64_t created, std::uint16_t bits1,
                     const std::uint8_t* data1, std::uint16_t bits2, const std::uint8_t* data2, std::uint16_t bits3,
                     const std::uint8_t* data3, std::uint16_t bits4, const std::uint8_t* data4)
{
    kind = keyKind;
    keyId = id;
    creationTime = created;
    const std::uint16_t bits[4] = {bits1, bits2, bits3, bits4};
    const std::uint8_t* data[4] = {data1, data2, data3, data4};
    for (int i = 0; i < 4; ++i)
    {
        // The first two integers are always written; the other two keep what they held when no
        // data is given.
        if (i >= 2 && data[i] == nullptr)
            continue;
        integers[i].storage.clear();
        integers[i].bits = bits[i];
        integers[i].data = data[i];
        // With owned false, a copied integer keeps pointing at the caller's data instead of at its
        // empty storage.
        integers[i].owned = false;
    }
}

bool PublicKey::isComplete() const noexcept
{
    const auto present = [this](int i) { return integers[i].data != nullptr && integers[i].bits > 0; };
    if (kind == keykind::kRsa)
        return present(0) && present(1);
    if (kind == keykind::kDsa)
        return present(0) && present(1) && present(2) && present(3);
    // A default key has kind 0 and ends here, so it never counts as complete.
    return false;
}

bool KeyList::isValid() const noexcept
{
    if (count == 0 || keys == nullptr)
        return false;
    // Key IDs are not looked at here, so whoever searches the list has to allow for a null one.
    for (std::uint64_t i = 0; i < count; ++i)
        if (keys[i] == nullptr || !keys[i]->isComplete())
            return false;
    return true;
}

int parseKeyPacket(std::span<const std::uint8_t> body, CertifiedKey& key)
{
    // Version, four time bytes and algorithm make 6 bytes. The upper limit is there because the
    // fingerprint hashes the body length in two bytes.
    if (body.size() < 6 || body.size() > 0xFFFF)
        return status::kMalformed;
    key.version = body[0];
    if (key.version != 4)
        return status::kUnsupportedKeyVersion;
    key.creationTime = (static_cast<std::uint32_t>(body[1]) << 24) | (static_cast<std::uint32_t>(body[2]) << 16) |
                       (static_cast<std::uint32_t>(body[3]) << 8) | body[4];
    key.algorithm = body[5];
    int integers = 0;
    if (key.algorithm >= 1 && key.algorithm <= 3)
    {
        integers = 2;
        key.key.kind = keykind::kRsa;
    }
    else if (key.algorithm == 17)
    {
        integers = 4;
        key.key.kind = keykind::kDsa;
    }
    else
        return status::kUnsupportedKeyAlgorithm;
    key.bodyLength = static_cast<std::uint32_t>(body.size());
    updater::MemoryInputStream memory;
    memory.open(body.data(), body.size());
    // The six fixed bytes are decoded already; the integers start right behind them.
    if (memory.seek(6, 0) != 0)
        return status::kMalformed;
    updater::BinaryInputStream in(&memory);
    for (int i = 0; i < integers; ++i)
        if (!readMpi(in, key.key.integers[i]))
            return status::kMalformed;
    corelib::CountedPtr<corelib::HashAlgorithm> sha1 = corelib::createHashAlgorithm(corelib::HashAlgorithm::SHA1);
    if (!sha1)
        return status::kOutOfMemory;
    // The fingerprint is a SHA-1 over 0x99, the body length, the six fixed bytes and the integers.
    // A body of 525 bytes starts it with 99 02 0D.
    const std::uint8_t head[3] = {0x99, static_cast<std::uint8_t>(body.size() >> 8),
                                  static_cast<std::uint8_t>(body.size())};
    sha1->update(head, 0, sizeof(head));
    sha1->update(body.data(), 0, 6);
    for (int i = 0; i < integers; ++i)
    {
        const Mpi& integer = key.key.integers[i];
        const std::uint8_t bits[2] = {static_cast<std::uint8_t>(integer.bits >> 8),
                                      static_cast<std::uint8_t>(integer.bits)};
        sha1->update(bits, 0, sizeof(bits));
        if (integer.data != nullptr)
            sha1->update(integer.data, 0, integer.byteLength());
    }
    sha1->finish(nullptr, 0, 0);
    std::memcpy(key.fingerprint.data(), sha1->hashValue(), key.fingerprint.size());
    key.key.creationTime = key.creationTime;
    return status::kVerified;
}

}  // namespace pgp
