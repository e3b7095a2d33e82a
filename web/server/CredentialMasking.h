#pragma once

#include <string>
#include <string_view>

// A request body fit for a log line: the string values of every "password", "ott" and "otp" member
// replaced by eight asterisks, whatever else the text holds (it need not be valid JSON).
std::string maskCredentialMembers(std::string_view body);
