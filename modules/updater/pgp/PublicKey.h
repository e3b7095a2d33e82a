#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pgp
{
// A multiprecision integer as a packet carries it: its bit count and (bits + 7) / 8 big-endian bytes, either the
// caller's constant data or bytes of its own.
struct Mpi
{
    std::uint16_t bits = 0;
    const std::uint8_t* data = nullptr;
    bool owned = false;
    std::vector<std::uint8_t> storage;

    Mpi() = default;
    // Copies of an integer with bytes of its own point at their own copy of the bytes.
    Mpi(const Mpi& other) { *this = other; }
    Mpi& operator=(const Mpi& other)
    {
        if (this != &other)
        {
            bits = other.bits;
            owned = other.owned;
            storage = other.storage;
            data = owned ? (storage.empty() ? nullptr : storage.data()) : other.data;
        }
        return *this;
    }

    std::size_t byteLength() const noexcept { return (static_cast<std::size_t>(bits) + 7) / 8; }
    std::span<const std::uint8_t> bytes() const noexcept
    {
        return data == nullptr ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(data, byteLength());
    }
    // Takes a copy of the bytes.
    void assign(std::uint16_t bitCount, std::span<const std::uint8_t> source);
};

namespace keykind
{
inline constexpr std::uint32_t kDsa = 1;
inline constexpr std::uint32_t kRsa = 2;
}  // namespace keykind

// A public key: RSA with n and e, or DSA with p, q, g and y.
struct PublicKey
{
    std::uint32_t kind = 0;
    const std::uint8_t* keyId = nullptr;
    std::uint64_t creationTime = 0;
    Mpi integers[4];

    // A key over constant data, which it does not own; the third and fourth integers only when given.
    void init(std::uint32_t keyKind, const std::uint8_t* id, std::uint64_t created, std::uint16_t bits1,
              const std::uint8_t* data1, std::uint16_t bits2, const std::uint8_t* data2, std::uint16_t bits3 = 0,
              const std::uint8_t* data3 = nullptr, std::uint16_t bits4 = 0, const std::uint8_t* data4 = nullptr);
    // RSA with data for n and e, or DSA with data for all four.
    bool isComplete() const noexcept;
};

struct KeyList
{
    std::uint64_t count = 0;
    const PublicKey* const* keys = nullptr;

    // False for an empty list or one with an incomplete key.
    bool isValid() const noexcept;
};

// A version 4 public-key packet as read, with its fingerprint; the key ID is the fingerprint's last 8 bytes.
struct CertifiedKey
{
    std::uint8_t version = 0;
    std::uint8_t algorithm = 0;
    std::uint32_t bodyLength = 0;
    std::uint64_t creationTime = 0;
    PublicKey key;
    std::array<std::uint8_t, 20> fingerprint{};
};

// Reads the body of a version 4 public-key packet (algorithms 1 to 3 RSA, 17 DSA): 0, kMalformed,
// kUnsupportedKeyVersion, kUnsupportedKeyAlgorithm or kOutOfMemory. key.key.keyId is left for the holder to set.
int parseKeyPacket(std::span<const std::uint8_t> body, CertifiedKey& key);

}  // namespace pgp
