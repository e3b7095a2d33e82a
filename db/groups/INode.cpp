#include "db/groups/INode.h"

#include <boost/uuid/string_generator.hpp>

namespace groups
{

namespace
{

NodeInfo builtInKey(const char16_t* name, const char* uuid)
{
    return NodeInfo(name, boost::uuids::string_generator()(uuid));
}

}  // namespace

const NodeInfo& rootKey()
{
    static const NodeInfo key = builtInKey(u"All", "00000000-0000-0000-7001-000000000001");
    return key;
}

const NodeInfo& unmanagedKey()
{
    static const NodeInfo key = builtInKey(u"Unmanaged", "0ca0614c-f6d2-4948-b79c-597f9d8e4549");
    return key;
}

const NodeInfo& lostAndFoundKey()
{
    static const NodeInfo key = builtInKey(u"Lost & Found", "00000000-0000-0000-7001-000000000002");
    return key;
}

}  // namespace groups
