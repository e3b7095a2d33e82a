#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace resmod
{
// A socket address as records hold it in full (34 bytes): present flag, length and family, then the port and the
// address in network order, the IPv6 flow information and scope id big-endian.
struct SocketAddressRecord
{
    std::array<std::uint8_t, 34> bytes{};

    bool present() const noexcept;
    std::uint16_t family() const noexcept;
    std::uint16_t port() const noexcept;
    std::uint32_t scopeId() const noexcept;
};

enum class SocketAddressTextMode : std::uint32_t
{
    AddressAndPort = 0,
    AddressOnly = 1,
    PortOnly = 2,
};

// From record data of `available` bytes; false (and an empty record) when it is not a whole, valid address.
bool readSocketAddressRecord(SocketAddressRecord& out, const std::uint8_t* bytes, std::size_t available);
// From the short form {u16 length, u16 family, address data}; the caller has checked that it lies in its record.
bool socketAddressFromBlock(SocketAddressRecord& out, const std::uint8_t* block);
// The text of an address; empty for an address of another family or a port of 0 in port mode.
std::u16string socketAddressText(const SocketAddressRecord& record, SocketAddressTextMode mode);
// socketAddressText into a buffer: the length, or 0 (and an empty buffer) when it does not fit.
std::size_t formatSocketAddress(const SocketAddressRecord& record, char16_t* out, std::size_t capacity,
                                SocketAddressTextMode mode);
std::u16string ipv4Text(const std::uint8_t* address);
std::u16string ipv6Text(const std::array<std::uint16_t, 8>& groups);

// Upper-case hexadecimal of a digest {u32 kind (0: 20 bytes, 1: 32 bytes), 32 bytes}; empty for another kind.
std::string hexOfDigest(const std::uint8_t* digestValue);

// The text id describing an error code of a record.
std::uint32_t errorCodeTextId(std::int32_t code) noexcept;
}  // namespace resmod
