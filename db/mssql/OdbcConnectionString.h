#pragma once

#include <string>
#include <string_view>

#include "db/ConnectionSettings.h"

namespace dbc::ms_sql
{

// A connection-string value in braces with every '}' doubled, so ';', '=' and braces in a password or
// name stay part of the value.
std::string braceQuote(std::string_view value);

// "DRIVER={...};SERVER={host[,port]};Language=us_english;" followed by "Trusted_Connection=yes" or the
// quoted user and password. Holds the password: never log it.
std::string buildConnectionString(const ConnectionSettings& settings);

// "USE [name]" with every ']' in the name doubled.
std::string useDatabaseStatement(std::string_view database);

}  // namespace dbc::ms_sql
