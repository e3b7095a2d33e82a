/*
 * Sorts object types by number: 9 and 17 to 23 exist only in incident graphs.
 */
#include "db/access/IncidentGraphPublic.h"

namespace da
{

bool isIncidentExtraNodeType(ah::DatabaseObjectType type)
{
    switch (static_cast<std::int32_t>(type))
    {
    case 9:
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
        return true;
    default:
        return false;
    }
}

}  // namespace da
