#include "common/config/IniFileConfigurationUnit.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/property_tree/ini_parser.hpp>

#include "common/reporting/IReporting.h"

namespace utils
{

namespace
{

std::optional<std::time_t> lastWriteTimeOf(const std::filesystem::path& path)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info.st_mtime;
}

// Writes through a temporary file beside the target, so a failed write leaves the previous file whole.
bool replaceFileContent(const std::filesystem::path& path, const std::string& content, std::string& error)
{
    struct stat existing
    {
    };
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
    std::string temp = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
    {
        error = std::strerror(errno);
        return false;
    }
    ::fchmod(fd, mode);
    std::size_t written = 0;
    while (written < content.size())
    {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            error = std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0)
    {
        error = std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

IniFileConfigurationUnit::IniFileConfigurationUnit(IReporting& reporting, std::filesystem::path path, Kind kind)
    : ConfigurationUnit(reporting, kind),
      m_path(std::move(path)),
      m_lastWriteTime(lastWriteTimeOf(m_path).value_or(std::numeric_limits<std::time_t>::min()))
{
    load();
}

IniFileConfigurationUnit::~IniFileConfigurationUnit()
{
    try
    {
        synchronize();
    }
    catch (const std::exception& e)
    {
        reporting().errorWithException(e, "Failed to synchronize INI file. File: {}", m_path.string());
    }
}

void IniFileConfigurationUnit::reportConfigPath() const
{
    reporting().debug("{} ini path: '{}'", kindName(kind()), m_path.string());
}

bool IniFileConfigurationUnit::synchronize()
{
    std::lock_guard sync(m_syncMutex);
    if (kind() == Kind::Main)
    {
        const auto time = lastWriteTimeOf(m_path);
        if (!time || *time <= m_lastWriteTime)
            return false;
        m_lastWriteTime = *time;
        return load();
    }

    PendingKeys taken;
    PropertyTree copy;
    {
        std::unique_lock lock(m_treeLock);
        if (m_pendingKeys.empty())
            return false;
        taken = takePendingKeysLocked();
        copy = m_tree;
    }
    if (saveConfigImpl(copy))
        return true;
    std::unique_lock lock(m_treeLock);
    restorePendingKeysLocked(taken);
    return false;
}

boost::optional<ConfigurationUnit::PropertyTree> IniFileConfigurationUnit::loadConfigImpl()
{
    std::error_code ec;
    if (!std::filesystem::exists(m_path, ec) || ec)
        return boost::none;
    std::ifstream in(m_path, std::ios::binary);
    if (!in || std::filesystem::is_directory(m_path, ec))
    {
        reporting().error("Unable to open INI file. File: {}", m_path.string());
        return boost::none;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
    {
        reporting().error("Failed to parse INI file. File: {}. {}", m_path.string(), "<unspecified file>: read error");
        return boost::none;
    }
    try
    {
        return parseIni(text);
    }
    catch (const boost::property_tree::ptree_error& e)
    {
        reporting().error("Failed to parse INI file. File: {}. {}", m_path.string(), e.what());
        return boost::none;
    }
}

bool IniFileConfigurationUnit::saveConfigImpl(const PropertyTree& tree)
{
    std::string text;
    try
    {
        text = writeIni(tree);
    }
    catch (const boost::property_tree::ptree_error& e)
    {
        reporting().error("Failed writing to INI file. File: {}. {}", m_path.string(), e.what());
        return false;
    }
    std::string error;
    if (!replaceFileContent(m_path, text, error))
    {
        reporting().error("Failed writing to INI file. File: {}. {}", m_path.string(), error);
        return false;
    }
    return true;
}

}  // namespace utils
