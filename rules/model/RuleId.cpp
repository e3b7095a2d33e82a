/*
 * Reduces a rule identifier to a plain number through a visitor with one overload for each kind of
 * key.
 */
#include "rules/model/RuleId.h"

namespace rules
{

std::int32_t databaseIdOf(const RuleId& id)
{
    struct
    {
        std::int32_t operator()(std::int32_t databaseId) const noexcept { return databaseId; }
        std::int32_t operator()(const boost::uuids::uuid&) const noexcept { return -1; }
    } visitor;
    return std::visit(visitor, id);
}

}  // namespace rules
