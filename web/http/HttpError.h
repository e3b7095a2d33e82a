#pragma once

#include <stdexcept>

namespace web
{

// Thrown by a handler to abort with a status; the connection answers with that status.
class HttpError : public std::runtime_error
{
public:
    explicit HttpError(int status);

    int status() const noexcept { return m_status; }

private:
    int m_status;
};

}  // namespace web
