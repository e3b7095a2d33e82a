#include "common/vocabulary/database/MySqlErrorClasses.h"

#include <bitset>
#include <cstddef>
#include <initializer_list>

namespace dbc::my_sql
{
namespace
{

// Each set is sized one past its largest member, so larger and negative numbers fall outside it.
template <std::size_t Size>
std::bitset<Size> makeErrorSet(std::initializer_list<int> members)
{
    std::bitset<Size> set;
    for (int member : members)
        set.set(static_cast<std::size_t>(member));
    return set;
}

// Function statics: a static constructor elsewhere that classifies an error still finds them built.
// 1047 is what a cluster node answers while it is not part of the cluster's primary component ("WSREP has not
// yet prepared node for application use"), and 1927 a session that the server ended: both are cured by a new
// connection, which a balancer in front of a cluster sends to a node that can serve it.
const std::bitset<4032>& connectionLostErrors()
{
    static const auto set =
        makeErrorSet<4032>({2002, 2003, 2006, 2013, 1040, 1053, 2005, 2000, 2012, 2026, 4031, 1047, 1927});
    return set;
}

const std::bitset<1863>& accessDeniedErrors()
{
    static const auto set = makeErrorSet<1863>({1862, 1044, 1045});
    return set;
}

const std::bitset<3676>& outOfSpaceErrors()
{
    static const auto set = makeErrorSet<3676>({1021, 1114, 3675});
    return set;
}

template <std::size_t Size>
bool contains(const std::bitset<Size>& set, int errorNumber)
{
    return errorNumber >= 0 && static_cast<std::size_t>(errorNumber) < Size &&
           set.test(static_cast<std::size_t>(errorNumber));
}

}  // namespace

bool isConnectionLostError(int errorNumber, bool alsoAccessDenied)
{
    if (contains(connectionLostErrors(), errorNumber))
        return true;
    return alsoAccessDenied && isAccessDeniedError(errorNumber);
}

bool isAccessDeniedError(int errorNumber)
{
    return contains(accessDeniedErrors(), errorNumber);
}

bool isOutOfSpaceError(int errorNumber)
{
    return contains(outOfSpaceErrors(), errorNumber);
}

}  // namespace dbc::my_sql
