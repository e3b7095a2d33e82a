#include "web/server/CredentialMasking.h"

#include <boost/regex.hpp>

std::string maskCredentialMembers(std::string_view body)
{
    static const boost::regex members[] = {
        boost::regex(R"re(("password"\s*:\s*)"[^"]+")re"),
        boost::regex(R"re(("ott"\s*:\s*)"[^"]+")re"),
        boost::regex(R"re(("otp"\s*:\s*)"[^"]+")re"),
    };
    std::string text(body);
    for (const auto& member : members)
        text = boost::regex_replace(text, member, R"($1"********")", boost::format_perl);
    return text;
}
