#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace corelib
{

// Fills the buffer with random bytes; false when no random source answers.
using RandomSource = bool (*)(std::uint8_t* buffer, std::size_t length);

// The operating system's random generator (getrandom).
bool systemRandomBytes(std::uint8_t* buffer, std::size_t length);

// The traditional PKWARE encryption of zip entries. A password is usable when it is 1 to 127 bytes long;
// with any other password nothing is encrypted.
class ZipCipher
{
public:
    explicit ZipCipher(std::string password, RandomSource random = systemRandomBytes);

    bool passwordUsable() const noexcept { return !m_password.empty() && m_password.size() <= 127; }

    // Sets the keys from the password and makes the entry's 12-byte encryption header: random bytes whose
    // last one is the CRC's high byte, encrypted. False, with a zero header, when no random bytes could be
    // had: an entry must then not be written as encrypted, since zero bytes would weaken it. With an
    // unusable password the header is zero and the result true.
    bool startEntry(std::uint32_t crc, std::array<std::uint8_t, 12>& header);
    // Encrypts in place with the running keys (nothing with an unusable password).
    void encrypt(std::uint8_t* bytes, std::size_t length) noexcept;

private:
    std::uint8_t encryptByte(std::uint8_t plain) noexcept;
    void updateKeys(std::uint8_t plain) noexcept;

    std::uint32_t m_keys[3] = {0, 0, 0};
    std::string m_password;
    RandomSource m_random;
};

}  // namespace corelib
