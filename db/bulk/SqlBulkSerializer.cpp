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

constexpr std::size_t kStreamBuffer = 4096;

std::string randomName()
{
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static const char digits[] = "0123456789abcdef";
    std::string name = "%%%%-%%%%-%%%%-%%%%";
    for (char& c : name)
        if (c == '%')
            c = digits[engine() & 15];
    return name;
}

}  // namespace

SqlBulkSerializer::~SqlBulkSerializer()
{
    if (m_file)
        std::fclose(m_file);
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
            if (errno == EEXIST)
                continue;
            return false;
        }
        m_file = ::fdopen(fd, "wb");
        if (!m_file)
        {
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        m_path = std::move(path);
        if (m_buffer.size() < kStreamBuffer)
            m_buffer.resize(kStreamBuffer);
        std::setvbuf(m_file, m_buffer.data(), _IOFBF, m_buffer.size());
        return true;
    }
    return false;
}

bool SqlBulkSerializer::closeFile()
{
    if (!m_file)
        return true;
    const bool failed = std::ferror(m_file) != 0;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    return !failed && closed;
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
