#include "common/vocabulary/groups/BuiltInGroups.h"

bool isBuiltInGroup(const boost::uuids::uuid& uuid)
{
    return uuid == builtInGroupAll.uuid || uuid == builtInGroupLostAndFound.uuid || uuid == builtInGroupUnmanaged.uuid;
}
