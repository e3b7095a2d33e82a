#pragma once

#include <system_error>

namespace remote_syslog
{

// A connect or a send to the syslog server failed; what() is
// "Failure on connection to remote syslog server.: " followed by the error's message.
class RemoteSyslogError : public std::system_error
{
public:
    explicit RemoteSyslogError(std::error_code code)
        : std::system_error(code, "Failure on connection to remote syslog server.")
    {
    }
};

}  // namespace remote_syslog
