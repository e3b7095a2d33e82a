#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corelib/pki/containers/ByteArray.h"

// Files, hex and openssl runs shared by the signature tests: keys and signatures are made outside our code
// at test time and read back from a temporary folder.
namespace corelib_test
{

using Octets = std::vector<std::uint8_t>;

inline Octets readOctets(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeOctets(const std::filesystem::path& path, const Octets& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Octets octetsFromHex(const std::string& hex)
{
    Octets bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline corelib::ByteArray byteArrayOf(const Octets& bytes)
{
    corelib::ByteArray array;
    if (!bytes.empty())
        array.Assign(static_cast<std::int64_t>(bytes.size()), bytes.data());
    return array;
}

// True when the command exits with 0; its output is discarded.
inline bool runQuietly(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

inline std::string quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

// Where the independent ML-DSA implementation the signatures come from lives: an npm package that scripts/setup
// installs beside the other test tools (scripts/lib/noble.sh).
inline std::filesystem::path noblePrefix()
{
    if (const char* tools = std::getenv("VQ_TOOLS_DIR"))
        return std::filesystem::path(tools) / "noble-post-quantum-0.5.2";
    std::filesystem::path cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"))
        cache = xdg;
    else if (const char* home = std::getenv("HOME"))
        cache = std::filesystem::path(home) / ".cache";
    return cache / "vqserver-tools" / "noble-post-quantum-0.5.2";
}

// Bytes of a fixed pseudo-random stream, so that failures repeat.
inline Octets patternOctets(std::size_t length, std::uint32_t seed)
{
    Octets bytes(length);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes)
    {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 23);
    }
    return bytes;
}

}  // namespace corelib_test
