#include "common/archive/StreamZipCreator.h"

#include "corelib/runtime/ZipCipher.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <fstream>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace utils
{
namespace zip_creator_detail
{

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kEncryptedFlag = 0x0001;
constexpr std::uint16_t kUtf8NamesFlag = 0x0800;
constexpr std::size_t kEncryptionHeaderLength = 12;
// 1980-01-01 00:00, the earliest time a zip entry can carry.
constexpr std::uint16_t kEarliestDosDate = (0 << 9) | (1 << 5) | 1;

void put16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>(value >> 8));
}

void put32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

std::string deflateRaw(std::string_view content)
{
    z_stream stream{};
    // Negative window bits: a raw deflate stream, as zip entries hold it.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("Cannot start compressing a zip entry");
    std::string out(deflateBound(&stream, static_cast<uLong>(content.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("Cannot compress a zip entry");
    return out;
}

std::string toSingleByte(std::u16string_view password)
{
    std::string text;
    for (char16_t c : password)
    {
        if (c == 0 || c > 127)
            return {};
        text.push_back(static_cast<char>(c));
    }
    return text;
}

std::string toSingleByte(std::string_view password)
{
    for (char c : password)
        if (c == 0 || static_cast<unsigned char>(c) > 127)
            return {};
    return std::string(password);
}

bool isSafeEntryName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= name.size())
    {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part == ".." || (part.size() == 2 && part[1] == ':' && start == 0))
            return false;
        start = end + 1;
    }
    return true;
}

void dosTimeOf(std::optional<std::int64_t> unixTime, std::uint16_t& dosTime, std::uint16_t& dosDate)
{
    dosTime = 0;
    dosDate = kEarliestDosDate;
    if (!unixTime)
        return;
    const std::time_t seconds = static_cast<std::time_t>(*unixTime);
    std::tm broken{};
    if (gmtime_r(&seconds, &broken) == nullptr || broken.tm_year < 80 || broken.tm_year > 207)
        return;
    dosTime = static_cast<std::uint16_t>((broken.tm_hour << 11) | (broken.tm_min << 5) | (broken.tm_sec / 2));
    dosDate = static_cast<std::uint16_t>(((broken.tm_year - 80) << 9) | ((broken.tm_mon + 1) << 5) | broken.tm_mday);
}

}  // namespace zip_creator_detail

StreamZipCreator::StreamZipCreator(std::ostream& out, std::u16string_view password, std::uint16_t method)
    : m_out(&out), m_password(zip_creator_detail::toSingleByte(password)), m_method(method)
{
}

StreamZipCreator::StreamZipCreator(std::ostream& out, std::string_view password, std::uint16_t method)
    : m_out(&out), m_password(zip_creator_detail::toSingleByte(password)), m_method(method)
{
}

StreamZipCreator::~StreamZipCreator()
{
    // The password lives no longer than the creator.
    std::fill(m_password.begin(), m_password.end(), '\0');
}

bool StreamZipCreator::hasValidPassword() const noexcept
{
    return !m_password.empty() && m_password.size() <= kMaxPasswordLength;
}

void StreamZipCreator::write(std::string_view bytes)
{
    m_out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!*m_out)
        throw std::runtime_error("Cannot write the zip archive");
    m_written += bytes.size();
}

void StreamZipCreator::addEntry(std::string_view name, std::string_view content, std::optional<std::int64_t> unixTime)
{
    using namespace zip_creator_detail;
    if (m_finished)
        throw std::runtime_error("The zip archive is finished");
    if (!isSafeEntryName(name) || name.size() > std::numeric_limits<std::uint16_t>::max())
        throw std::invalid_argument("Invalid zip entry name");
    if (std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.name == name; }))
        throw std::invalid_argument("Duplicate zip entry name");
    if (content.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("A zip entry is too large");

    Entry entry;
    entry.name = std::string(name);
    entry.method = m_method;
    entry.size = static_cast<std::uint32_t>(content.size());
    entry.crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    dosTimeOf(unixTime, entry.dosTime, entry.dosDate);

    std::string data = m_method == kDeflated ? deflateRaw(content) : std::string(content);
    if (!m_password.empty())
    {
        // The runtime's cipher makes the encryption header (random bytes whose last one is the CRC's high byte,
        // which readers use to check the password) and encrypts the data after it.
        corelib::ZipCipher cipher(m_password);
        if (!cipher.passwordUsable())
            throw std::runtime_error("The zip password cannot be used");
        std::array<std::uint8_t, kEncryptionHeaderLength> header{};
        if (!cipher.startEntry(entry.crc, header))
            throw std::runtime_error("No random bytes for the zip encryption header");
        std::string sealed(header.begin(), header.end());
        sealed.append(data);
        cipher.encrypt(reinterpret_cast<std::uint8_t*>(sealed.data()) + header.size(), data.size());
        data.swap(sealed);
    }
    if (data.size() > std::numeric_limits<std::uint32_t>::max() ||
        m_written + 30 + name.size() + data.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("The zip archive is too large");
    entry.compressedSize = static_cast<std::uint32_t>(data.size());
    entry.offset = static_cast<std::uint32_t>(m_written);

    std::string header;
    put32(header, kLocalHeaderSignature);
    put16(header, kVersion);
    put16(header, static_cast<std::uint16_t>((m_password.empty() ? 0 : kEncryptedFlag) | kUtf8NamesFlag));
    put16(header, entry.method);
    put16(header, entry.dosTime);
    put16(header, entry.dosDate);
    put32(header, entry.crc);
    put32(header, entry.compressedSize);
    put32(header, entry.size);
    put16(header, static_cast<std::uint16_t>(entry.name.size()));
    put16(header, 0);
    header += entry.name;
    write(header);
    write(data);
    m_entries.push_back(std::move(entry));
}

void StreamZipCreator::addFile(std::string_view name, const std::filesystem::path& path,
                               std::optional<std::int64_t> unixTime)
{
    std::ifstream file(path, std::ios::in | std::ios::binary);
    std::ostringstream content;
    if (!file.is_open() || !(content << file.rdbuf()) || file.bad())
        throw std::runtime_error("Cannot read a file for the zip archive");
    addEntry(name, content.view(), unixTime);
}

void StreamZipCreator::finish()
{
    using namespace zip_creator_detail;
    if (m_finished)
        return;
    if (m_entries.size() > std::numeric_limits<std::uint16_t>::max())
        throw std::runtime_error("Too many zip entries");
    const std::uint64_t directoryStart = m_written;
    std::string directory;
    for (const Entry& entry : m_entries)
    {
        put32(directory, kCentralHeaderSignature);
        put16(directory, kVersion | (3 << 8));  // made on Unix
        put16(directory, kVersion);
        put16(directory, static_cast<std::uint16_t>((m_password.empty() ? 0 : kEncryptedFlag) | kUtf8NamesFlag));
        put16(directory, entry.method);
        put16(directory, entry.dosTime);
        put16(directory, entry.dosDate);
        put32(directory, entry.crc);
        put32(directory, entry.compressedSize);
        put32(directory, entry.size);
        put16(directory, static_cast<std::uint16_t>(entry.name.size()));
        put16(directory, 0);               // extra field
        put16(directory, 0);               // comment
        put16(directory, 0);               // disk
        put16(directory, 0);               // internal attributes
        put32(directory, 0100600u << 16);  // a regular file, owner read and write
        put32(directory, entry.offset);
        directory += entry.name;
    }
    if (directoryStart + directory.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("The zip archive is too large");
    std::string end;
    put32(end, kEndSignature);
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<std::uint16_t>(m_entries.size()));
    put16(end, static_cast<std::uint16_t>(m_entries.size()));
    put32(end, static_cast<std::uint32_t>(directory.size()));
    put32(end, static_cast<std::uint32_t>(directoryStart));
    put16(end, 0);
    write(directory);
    write(end);
    m_out->flush();
    if (!*m_out)
        throw std::runtime_error("Cannot write the zip archive");
    m_finished = true;
}

}  // namespace utils
