/*
 * Supplies reference digests by having Python hash the same messages as the tests and reading its
 * output back into a map. Both sides build a message from its length alone, so only lengths go
 * into the script; the formula in oracleMessage and the one in the script must stay identical.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

// Digests computed outside our code (Python's hashlib) over messages both sides generate the same way.
namespace corelib_test
{

// Writes two lower-case digits per byte, high half first, as Python's hexdigest does.
inline std::string hexOf(const std::uint8_t* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// The messages of the oracle tables: lengths around every block and padding boundary of the algorithms.
inline const std::vector<std::size_t> kOracleLengths = {0,   1,   3,   55,  56,  57,  63,  64,  65,   71,  72,  73,
                                                        103, 104, 105, 111, 112, 113, 127, 128, 129,  135, 136, 137,
                                                        143, 144, 145, 167, 168, 169, 255, 256, 1000, 4099};

// The length enters each byte, so messages of length 3 and 4 differ from the start: 24, 155, 30 is
// the whole message for 3, while 4 begins with 31.
inline std::vector<std::uint8_t> oracleMessage(std::size_t length)
{
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 131 + length * 7 + 3) & 0xFF);
    return bytes;
}

// Returns what the command wrote to standard output. The exit status is dropped, so a failed
// command shows only as empty or short output.
inline std::string runCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, got);
    ::pclose(pipe);
    return output;
}

// Python's hashlib over the same messages: "name length hex" lines.
inline std::map<std::string, std::string> hashlibDigests(const std::vector<std::size_t>& lengths)
{
    std::string list;
    for (const std::size_t length : lengths)
        list += std::to_string(length) + ",";
    // The script goes to the shell in single quotes, so it may contain none itself. The list's
    // trailing comma is legal Python.
    const std::string script =
        "import hashlib\n"
        "def msg(n): return bytes(((i*131+n*7+3)&255) for i in range(n))\n"
        "for n in [" +
        list +
        "]:\n"
        "  m=msg(n)\n"
        "  for name in [\"md5\",\"sha1\",\"sha224\",\"sha256\",\"sha384\",\"sha512\",\"sha512_224\",\"sha512_256\","
        "\"sha3_224\",\"sha3_256\",\"sha3_384\",\"sha3_512\"]:\n"
        "    print(name, n, hashlib.new(name, m).hexdigest())\n"
        "  print(\"shake_128\", n, hashlib.shake_128(m).hexdigest(300))\n"
        "  print(\"shake_256\", n, hashlib.shake_256(m).hexdigest(300))\n";
    const std::string output = runCommand("/usr/bin/python3 -c '" + script + "'");
    std::map<std::string, std::string> digests;
    std::size_t start = 0;
    while (start < output.size())
    {
        const std::size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end - start);
        // Splits at the last space: "sha256 55 ab12" gives key "sha256 55" and value "ab12".
        const std::size_t second = line.rfind(' ');
        if (second != std::string::npos)
            digests[line.substr(0, second)] = line.substr(second + 1);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return digests;
}

}  // namespace corelib_test
