/*
 * Feeds a local file to the MariaDB client library while LOAD DATA LOCAL INFILE runs. The library
 * receives callbacks that open the file, read it block by block, report an error and clean up.
 * They share an InfileState, which infileInit allocates, the library passes back as an untyped
 * pointer, and infileEnd deletes.
 */
#include "db/mysql/LocalInfileHandler.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "db/bulk/LocalInfileDirectories.h"

namespace dbc::my_sql
{
namespace
{

struct InfileState
{
    int fd = -1;
    int errorCode = 0;
    std::string message;
};

int infileInit(void** data, const char* fileName, void*)
{
    // Handed over before the first check, so that a refused or failed open still leaves a state
    // for infileError to read and infileEnd to delete.
    auto* state = new InfileState;
    *data = state;
    const std::string name = fileName ? fileName : "";
    if (!LocalInfileDirectories::allows(name))
    {
        state->errorCode = EACCES;
        state->message = fmt::format("The file '{}' is not a bulk file of this server", name);
        return 1;
    }
    // With O_NOFOLLOW the open fails if the last part of the path is a symbolic link, so an
    // allowed name cannot lead on to another file.
    state->fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (state->fd < 0)
    {
        state->errorCode = errno;
        state->message = fmt::format("Cannot open '{}': {}", name, std::strerror(errno));
        return 1;
    }
    return 0;
}

int infileRead(void* data, char* buffer, unsigned int size)
{
    auto* state = static_cast<InfileState*>(data);
    for (;;)
    {
        const ssize_t n = ::read(state->fd, buffer, size);
        if (n >= 0)
            return static_cast<int>(n);
        if (errno == EINTR)
            continue;
        state->errorCode = errno;
        state->message = std::strerror(errno);
        return -1;
    }
}

void infileEnd(void* data)
{
    auto* state = static_cast<InfileState*>(data);
    if (!state)
        return;
    if (state->fd >= 0)
        ::close(state->fd);
    delete state;
}

int infileError(void* data, char* buffer, unsigned int size)
{
    auto* state = static_cast<InfileState*>(data);
    if (size > 0)
    {
        const std::string& text = state ? state->message : std::string();
        // One byte is kept for the terminator: a size of 512 takes at most 511 characters of the
        // text.
        const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    // An errno value: it must not read as one of the client codes that mean a lost connection.
    return state && state->errorCode ? state->errorCode : EIO;
}

}  // namespace

void installLocalInfileHandler(LibMariaDB& library, MYSQL* handle)
{
    library.mysql_set_local_infile_handler(handle, infileInit, infileRead, infileEnd, infileError, nullptr);
}

}  // namespace dbc::my_sql
