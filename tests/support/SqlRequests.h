#pragma once

#include <string>
#include <utility>

#include "db/SqlRequest.h"

namespace vqtest
{

// An ad-hoc statement of the tests, outside the catalogue.
inline dbc::SqlRequest misc(std::string text)
{
    return dbc::SqlRequest(dbc::sqlStatement<"MISC">(), std::move(text));
}

}  // namespace vqtest
