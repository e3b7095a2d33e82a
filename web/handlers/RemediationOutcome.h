#pragma once

#include <string>

namespace web
{

// What a remediation that a console route ran answered: the route's status (200 when it ran) and the
// handler's message, empty when it gave none.
struct RemediationOutcome
{
    int status = 200;
    std::string message;
};

}  // namespace web
