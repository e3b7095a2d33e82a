#include "common/system/PhysicalDnsName.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>

#include "common/utils/TextConversion.h"

namespace utils
{

bool getPhysicalDnsFullyQualifiedName(std::u16string& name)
{
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
        return false;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    std::string found = host;
    if (::getaddrinfo(host, nullptr, &hints, &result) == 0)
    {
        if (result != nullptr && result->ai_canonname != nullptr && result->ai_canonname[0] != '\0')
            found = result->ai_canonname;
        ::freeaddrinfo(result);
    }
    name = toWideReplacing(found);
    return true;
}

}  // namespace utils
