/*
 * Recognises a built-in computer group by comparing all 16 UUID bytes; names play no part.
 */
#include "common/vocabulary/groups/BuiltInGroups.h"

namespace utils
{

bool isBuiltInGroup(const boost::uuids::uuid& uuid)
{
    return uuid == builtInGroupAll.uuid || uuid == builtInGroupLostAndFound.uuid || uuid == builtInGroupUnmanaged.uuid;
}

}  // namespace utils
