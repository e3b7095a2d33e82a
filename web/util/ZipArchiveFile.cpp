/*
 * Builds a zip archive entry by entry through two linked objects: m_file is the output stream, and
 * m_creator writes into it through a raw pointer. Both constructors bring the password to UTF-16
 * and end in open(), which sets up the pair. Each add first passes checkName(), then streams its
 * input through m_creator and records the name in m_names. close() must come last to finish the
 * archive and report write errors; from then on a null m_creator marks the object as closed.
 */
#include "web/util/ZipArchiveFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <stdexcept>

#include "corelib/runtime/CFileStream.h"
#include "corelib/runtime/CMemoryReadStream.h"
#include "corelib/runtime/StreamZipCreator.h"

namespace web
{
namespace
{

constexpr std::size_t kMaxArchivePasswordLength = 127;
// Seconds from 1601-01-01 to 1970-01-01, and the archive's time unit of 100 ns.
constexpr std::int64_t kUnixEpochInFileTimeSeconds = 11644473600;
constexpr std::int64_t kFileTimeUnitsPerSecond = 10000000;

bool isArchivePassword(std::u16string_view password)
{
    if (password.empty() || password.size() > kMaxArchivePasswordLength)
        return false;
    // Zero is refused along with non-ASCII units because the narrow constructor puts a zero in
    // place of each byte above 127, so such a password fails here.
    for (char16_t c : password)
        if (c == 0 || c > 127)
            return false;
    return true;
}

bool isSafeEntryName(std::string_view name)
{
    // Names are later passed on as C strings, so an embedded NUL would cut the stored name short
    // of the one kept in m_names.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // The bound is inclusive so that the part after a final slash is looked at too; the last part
    // sets start to size + 1, which ends the loop. For "a/..", start goes 0, 2, 5, and the second
    // part is refused.
    while (start <= name.size())
    {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        // Only a whole part equal to ".." is refused, so "a..b" passes.
        if (part == ".." || (part.size() == 2 && part[1] == ':' && start == 0))
            return false;
        start = end + 1;
    }
    return true;
}

std::optional<std::uint64_t> fileTimeOf(std::optional<std::int64_t> unixTime)
{
    if (!unixTime)
        return std::nullopt;
    // Times before 1601 or past what 64 bits hold in 100-ns units are not the archive's to keep: now instead.
    if (*unixTime < -kUnixEpochInFileTimeSeconds ||
        *unixTime > std::numeric_limits<std::int64_t>::max() / kFileTimeUnitsPerSecond - kUnixEpochInFileTimeSeconds)
        return std::nullopt;
    // The range check above keeps both the sum and the product from overflowing. Unix time 0
    // becomes 11644473600 * 10000000 = 116444736000000000.
    return static_cast<std::uint64_t>(*unixTime + kUnixEpochInFileTimeSeconds) * kFileTimeUnitsPerSecond;
}

}  // namespace

void ZipArchiveFile::open(const std::filesystem::path& path, std::u16string password)
{
    // The file is made by hand so that it is the owner's alone and no link is followed; the stream then
    // writes into it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("Failed creating archive");
    ::close(fd);
    if (!isArchivePassword(password))
        throw std::runtime_error("Failed creating archive");
    m_file = std::make_unique<corelib::CFileStream>();
    if (m_file->open(path.c_str(), nullptr, corelib::kStreamRead | corelib::kStreamWrite) != 0)
    {
        m_file.reset();
        throw std::runtime_error("Failed creating archive");
    }
    // The creator gets a bare pointer, so m_file must outlive it.
    m_creator =
        std::make_unique<corelib::StreamZipCreator>(m_file.get(), std::u16string_view(password), corelib::kZipDeflated);
}

ZipArchiveFile::ZipArchiveFile(const std::filesystem::path& path, std::u16string_view password)
{
    open(path, std::u16string(password));
}

ZipArchiveFile::ZipArchiveFile(const std::filesystem::path& path, std::string_view password)
{
    // Only ASCII passwords are kept, so a byte above 127 makes the password unusable rather than a different one.
    std::u16string wide;
    wide.reserve(password.size());
    for (unsigned char c : password)
        wide.push_back(c > 127 ? char16_t{0} : static_cast<char16_t>(c));
    open(path, std::move(wide));
}

ZipArchiveFile::~ZipArchiveFile()
{
    // The creator goes first, while the stream it points to is still open. After close() both
    // pointers are already null.
    m_creator.reset();
    if (m_file)
        m_file->close();
}

void ZipArchiveFile::checkName(std::string_view name) const
{
    if (!m_creator)
        throw std::logic_error("The archive is closed");
    // The zip format stores the name length in 16 bits.
    if (!isSafeEntryName(name) || name.size() > std::numeric_limits<std::uint16_t>::max())
        throw std::invalid_argument("Invalid zip entry name");
    if (m_names.find(name) != m_names.end())
        throw std::invalid_argument("Duplicate zip entry name");
}

void ZipArchiveFile::addEntry(std::string_view name, std::string_view content, std::optional<std::int64_t> unixTime)
{
    checkName(name);
    corelib::CMemoryReadStream input(content);
    const std::string entryName(name);
    if (m_creator->addEntry(input, entryName.c_str(), fileTimeOf(unixTime)) != 0)
        throw std::runtime_error("Cannot write the archive entry " + entryName);
    // Recorded only after success, so a name whose write failed is not taken for a duplicate
    // later.
    m_names.insert(entryName);
}

void ZipArchiveFile::addFile(std::string_view name, const std::filesystem::path& path,
                             std::optional<std::int64_t> unixTime)
{
    checkName(name);
    corelib::CFileStream input;
    if (input.open(path.c_str(), nullptr, corelib::kStreamRead) != 0)
        throw std::runtime_error("Cannot read a file for the zip archive");
    const std::string entryName(name);
    const int status = m_creator->addEntry(input, entryName.c_str(), fileTimeOf(unixTime));
    // The input is closed before the status is examined, so both outcomes release it.
    input.close();
    if (status != 0)
        throw std::runtime_error("Cannot write the archive entry " + entryName);
    m_names.insert(entryName);
}

void ZipArchiveFile::close()
{
    if (!m_creator)
        throw std::logic_error("The archive is closed");
    // finish() needs the stream still open. Both results are held until both objects are gone, so
    // even a failed close() leaves the archive closed, and another call throws std::logic_error.
    const int status = m_creator->finish();
    m_creator.reset();
    const int closed = m_file->close();
    m_file.reset();
    if (status != 0 || closed != 0)
        throw std::runtime_error("Cannot write the archive file");
}

}  // namespace web
