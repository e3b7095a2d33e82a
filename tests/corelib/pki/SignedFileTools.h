#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HashOracle.h"
#include "corelib/pki/hash/HashAlgorithm.h"

// Files for the signed-file and compound-file tests, made at test time by our writers and by the real tools.
namespace corelib_test
{

inline std::string toolPath(const std::string& name)
{
    return std::string(VQ_SOURCE_DIR) + "/tests/corelib/pki/tools/" + name;
}

// The command's exit status (-1 when it did not run to an end); its output goes to the test's log.
inline int runStatus(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::vector<std::uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string hexOfBytes(const std::vector<std::uint8_t>& bytes)
{
    return hexOf(bytes.data(), bytes.size());
}

// Our digest of bytes already tested against hashlib elsewhere.
inline std::string sha256Hex(const std::uint8_t* bytes, std::size_t size)
{
    auto hash = corelib::createHashAlgorithm(corelib::HashAlgorithm::SHA256);
    hash->finish(bytes, 0, size);
    return hexOf(hash->hashValue(), 32);
}

}  // namespace corelib_test
