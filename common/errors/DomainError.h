#pragma once

#include <stdexcept>
#include <string>

#include "common/errors/ErrorCode.h"

namespace utils
{

// A failure of the server's own domain, with its kind. what() is the message that may be shown to a
// client or an operator; detail() is what only the log gets (a statement, a path, a peer's answer).
class DomainError : public std::runtime_error
{
public:
    DomainError(ErrorCode code, const std::string& message, std::string detail = {});

    ErrorCode code() const noexcept { return m_code; }
    const std::string& detail() const noexcept { return m_detail; }

private:
    ErrorCode m_code;
    std::string m_detail;
};

}  // namespace utils
