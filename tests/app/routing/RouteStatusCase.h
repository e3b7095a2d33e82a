#pragma once

// One row of the route tests' tables of refusals and admissions: a request as one user sends it and the
// status it must get.

#include <string>

namespace frontendtest
{

struct RouteStatusCase
{
    std::string path;
    std::string body;
    const char* user;
    int status;
};

}  // namespace frontendtest
