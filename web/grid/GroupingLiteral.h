#pragma once

#include <string>

namespace dbc
{
class Connection;
}

namespace json_generator
{

// The "groupValue" of a grid request's grouping as the SQL literal a statement may carry: a decimal
// number (optional minus sign, digits, optionally a point and digits) stays as it is; a text in single
// quotes whose inner quotes are doubled is read and quoted again by the connection, so the client's
// bytes never reach the statement unquoted whatever the server's escape rules. Anything else throws
// JsonGeneratorError.
std::string groupingLiteral(const std::string& value, dbc::Connection& connection);

}  // namespace json_generator
