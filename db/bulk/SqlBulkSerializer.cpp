/*
 * Owns the temporary file behind both bulk formats and buffers what the format classes put into
 * it. openFile comes first, since it also gives the buffer its size; closeFile then flushes the
 * rest and reports whether all went well. Write errors do not surface at the field that hit them:
 * they set m_failed, which closeFile turns into its result.
 */
#include "db/bulk/SqlBulkSerializer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "db/bulk/MicrosoftSQLBulkSerializer.h"
#include "db/bulk/MySQLBulkSerializer.h"

namespace dbc
{

namespace
{

// A batch's file is megabytes: a write per 256 KiB, not per page.
constexpr std::size_t kWriteBuffer = 256 * 1024;

std::string randomName()
{
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    std::string name = "%%%%-%%%%-%%%%-%%%%";
    // Sixteen places with four random bits each; the dashes stay. Every character passes the path
    // check made before a load.
    for (char& c : name)
        if (c == '%')
            c = digits[engine() & 15];
    return name;
}

}  // namespace

SqlBulkSerializer::~SqlBulkSerializer()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_path.empty())
    {
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
    }
}

bool SqlBulkSerializer::openFile(const std::filesystem::path& directory)
{
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        std::filesystem::path path = directory / randomName();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            // The name is taken: another one is tried, 16 in all. Other errors would only repeat,
            // so they end the search.
            if (errno == EEXIST)
                continue;
            return false;
        }
        m_fd = fd;
        m_failed = false;
        m_used = 0;
        // Set only once the file was created here, so the destructor cannot remove a file of
        // someone else.
        m_path = std::move(path);
        if (m_buffer.size() < kWriteBuffer)
            m_buffer.resize(kWriteBuffer);
        return true;
    }
    return false;
}

bool SqlBulkSerializer::closeFile()
{
    if (m_fd < 0)
        return true;
    writeBuffer();
    // The descriptor is given up whatever close returns, but an error from close still fails the
    // file, as it can report a late write error.
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    return !m_failed && closed;
}

void SqlBulkSerializer::putPastBuffer(const void* data, std::size_t size)
{
    // The buffered bytes are older, so they go out first to keep the fields in order. Data of a
    // full buffer's size or more then skips the buffer.
    writeBuffer();
    if (size < m_buffer.size())
    {
        std::memcpy(m_buffer.data(), data, size);
        m_used = size;
    }
    else
        writeAll(static_cast<const char*>(data), size);
}

void SqlBulkSerializer::writeBuffer()
{
    writeAll(m_buffer.data(), m_used);
    m_used = 0;
}

void SqlBulkSerializer::writeAll(const char* data, std::size_t size)
{
    // Without an open file the bytes are lost, which counts as a failure unless there were none.
    if (m_fd < 0)
    {
        m_failed = m_failed || size > 0;
        return;
    }
    // write may take only part of the data, so the loop goes on from where it stopped. After a
    // failure nothing more is written.
    while (size > 0 && !m_failed)
    {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            m_failed = true;
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

std::unique_ptr<SqlBulkSerializer> createBulkSerializer(EDbmsType dbms)
{
    switch (dbms)
    {
    case EDbmsType_MySQL:
        return std::make_unique<MySQLBulkSerializer>();
    case EDbmsType_MicrosoftSQL:
        return std::make_unique<MicrosoftSQLBulkSerializer>();
    default:
        return nullptr;
    }
}

}  // namespace dbc
