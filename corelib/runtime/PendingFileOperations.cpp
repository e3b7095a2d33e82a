#include "corelib/runtime/PendingFileOperations.h"

#include "corelib/runtime/ErrorNumbers.h"
#include "corelib/runtime/RuntimeStatus.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <vector>

namespace corelib
{

namespace
{

std::mutex g_processListMutex;
std::shared_ptr<PendingFileOperations> g_processList;

std::string escapeField(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out.push_back(c);
    }
    return out;
}

std::vector<std::string> splitLine(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (c == '\t')
            fields.emplace_back();
        else if (c == '\\' && i + 1 < line.size())
        {
            const char next = line[++i];
            fields.back().push_back(next == 't' ? '\t' : next == 'n' ? '\n' : next);
        }
        else
            fields.back().push_back(c);
    }
    return fields;
}

bool writeAll(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();)
    {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

PendingFileOperations::PendingFileOperations(std::filesystem::path listFile) : m_file(std::move(listFile)) {}

int PendingFileOperations::schedule(const std::string& path, const std::string& target)
{
    if (path.empty())
        return kStatusInvalidArgument;
    try
    {
        const std::string line =
            (target.empty() ? "D\t" + escapeField(path) : "M\t" + escapeField(path) + "\t" + escapeField(target)) +
            "\n";
        std::lock_guard lock(m_mutex);
        const int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            setLastErrorFromErrno();
            return statusFromLastError();
        }
        ::flock(fd, LOCK_EX);
        const bool written = writeAll(fd, line) && ::fsync(fd) == 0;
        if (!written)
            setLastErrorFromErrno();
        ::close(fd);
        return written ? kStatusSuccess : kStatusWriteFault;
    }
    catch (const std::bad_alloc&)
    {
        return kStatusOutOfMemory;
    }
}

std::size_t PendingFileOperations::processAtStart()
{
    std::lock_guard lock(m_mutex);
    const int fd = ::open(m_file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return 0;
    ::flock(fd, LOCK_EX);
    std::string text;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            text.append(chunk, static_cast<std::size_t>(got));
    std::size_t failed = 0;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::vector<std::string> fields = splitLine(text.substr(start, end - start));
        start = end + 1;
        bool ok = false;
        if (fields.size() == 2 && fields[0] == "D")
            ok = ::unlink(fields[1].c_str()) == 0 || errno == ENOENT;
        else if (fields.size() == 3 && fields[0] == "M")
            // Only a source that is gone counts as done: a missing target folder is a failure.
            ok = ::rename(fields[1].c_str(), fields[2].c_str()) == 0 ||
                 (errno == ENOENT && ::access(fields[1].c_str(), F_OK) != 0);
        if (!ok)
            ++failed;
    }
    if (::ftruncate(fd, 0) != 0)
        setLastErrorFromErrno();
    ::close(fd);
    return failed;
}

void PendingFileOperations::setProcessList(std::shared_ptr<PendingFileOperations> list)
{
    std::lock_guard lock(g_processListMutex);
    g_processList = std::move(list);
}

std::shared_ptr<PendingFileOperations> PendingFileOperations::processList()
{
    std::lock_guard lock(g_processListMutex);
    return g_processList;
}

}  // namespace corelib
