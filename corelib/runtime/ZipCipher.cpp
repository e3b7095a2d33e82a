#include "corelib/runtime/ZipCipher.h"

#include "corelib/runtime/Checksums.h"

#include <sys/random.h>

#include <cerrno>

namespace corelib
{

bool systemRandomBytes(std::uint8_t* buffer, std::size_t length)
{
    std::size_t done = 0;
    while (done < length)
    {
        const ssize_t got = ::getrandom(buffer + done, length - done, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

ZipCipher::ZipCipher(std::string password, RandomSource random) : m_password(std::move(password)), m_random(random) {}

void ZipCipher::updateKeys(std::uint8_t plain) noexcept
{
    m_keys[0] = crc32Step(m_keys[0], plain);
    m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
    m_keys[2] = crc32Step(m_keys[2], static_cast<std::uint8_t>(m_keys[1] >> 24));
}

std::uint8_t ZipCipher::encryptByte(std::uint8_t plain) noexcept
{
    const std::uint16_t k = static_cast<std::uint16_t>(m_keys[2] | 2);
    const auto stream = static_cast<std::uint8_t>((static_cast<std::uint32_t>(k) * (k ^ 1)) >> 8);
    updateKeys(plain);
    return static_cast<std::uint8_t>(plain ^ stream);
}

bool ZipCipher::startEntry(std::uint32_t crc, std::array<std::uint8_t, 12>& header)
{
    header.fill(0);
    if (!passwordUsable())
        return true;
    if (m_random == nullptr || !m_random(header.data(), header.size()))
    {
        header.fill(0);
        return false;
    }
    header[11] = static_cast<std::uint8_t>(crc >> 24);
    m_keys[0] = 0x12345678u;
    m_keys[1] = 0x23456789u;
    m_keys[2] = 0x34567890u;
    for (const char c : m_password)
        updateKeys(static_cast<std::uint8_t>(c));
    for (std::uint8_t& byte : header)
        byte = encryptByte(byte);
    return true;
}

void ZipCipher::encrypt(std::uint8_t* bytes, std::size_t length) noexcept
{
    if (!passwordUsable())
        return;
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = encryptByte(bytes[i]);
}

}  // namespace corelib
