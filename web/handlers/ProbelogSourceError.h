#pragma once

#include <string>

#include "common/errors/DomainError.h"

namespace web
{

// A management console call for Probelog logs that failed or never ran.
class ProbelogSourceError : public utils::DomainError
{
public:
    explicit ProbelogSourceError(const std::string& message)
        : utils::DomainError(utils::ErrorCode::Unavailable, message)
    {
    }
};

}  // namespace web
