#pragma once

#include <string>

#include "common/errors/DomainError.h"

namespace remediations
{

// The management console refused or failed a request; the text is the console's.
class ConsoleTaskError : public utils::DomainError
{
public:
    explicit ConsoleTaskError(const std::string& message) : utils::DomainError(utils::ErrorCode::Unavailable, message)
    {
    }
};

}  // namespace remediations
