#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include <boost/uuid/uuid.hpp>

namespace da
{

// How the cloud incident service names a process: the process UUID in bytes 0 to 15, the UUID of its
// computer in bytes 16 to 31 (all zero when the computer has none).
struct KelvoProcessIdentifier
{
    std::array<std::uint8_t, 32> bytes{};

    KelvoProcessIdentifier() = default;
    KelvoProcessIdentifier(const boost::uuids::uuid& process, const boost::uuids::uuid& computer)
    {
        std::memcpy(bytes.data(), process.data, 16);
        std::memcpy(bytes.data() + 16, computer.data, 16);
    }

    boost::uuids::uuid processUuid() const
    {
        boost::uuids::uuid uuid{};
        std::memcpy(uuid.data, bytes.data(), 16);
        return uuid;
    }
    boost::uuids::uuid computerUuid() const
    {
        boost::uuids::uuid uuid{};
        std::memcpy(uuid.data, bytes.data() + 16, 16);
        return uuid;
    }
    // A UUID kept for the process in the database has the top bit of its first little-endian word set; a
    // clear bit marks one derived from the process's start, executable and system process id.
    bool isStored() const noexcept { return (bytes[3] & 0x80) != 0; }

    friend bool operator==(const KelvoProcessIdentifier&, const KelvoProcessIdentifier&) = default;
};

struct KelvoProcessIdentifierHash
{
    std::size_t operator()(const KelvoProcessIdentifier& id) const noexcept
    {
        return std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(id.bytes.data()), id.bytes.size()));
    }
};

}  // namespace da
