#include "web/util/ZipArchiveFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace web
{

template <typename Password>
void ZipArchiveFile::open(const std::filesystem::path& path, Password password)
{
    // The file is made by hand so that it is the owner's alone; the stream then writes into it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("Failed creating archive");
    ::close(fd);
    m_file.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!m_file.is_open())
        throw std::runtime_error("Failed creating archive");
    m_creator = std::make_unique<utils::StreamZipCreator>(m_file, password, utils::StreamZipCreator::kDeflated);
    if (!m_creator->hasValidPassword() || !m_creator->isAttached() || m_creator->isFinished())
    {
        m_creator.reset();
        m_file.close();
        throw std::runtime_error("Failed creating archive");
    }
}

ZipArchiveFile::ZipArchiveFile(const std::filesystem::path& path, std::u16string_view password)
{
    open(path, password);
}

ZipArchiveFile::ZipArchiveFile(const std::filesystem::path& path, std::string_view password)
{
    open(path, password);
}

ZipArchiveFile::~ZipArchiveFile()
{
    m_creator.reset();
}

utils::StreamZipCreator& ZipArchiveFile::creator()
{
    if (!m_creator)
        throw std::logic_error("The archive is closed");
    return *m_creator;
}

void ZipArchiveFile::close()
{
    creator();
    m_creator->finish();
    m_creator.reset();
    m_file.close();
    if (m_file.fail())
        throw std::runtime_error("Cannot write the archive file");
}

}  // namespace web
