#include "web/handlers/HandlerCapabilityQol.h"

#include "common/reporting/IReporting.h"

namespace web
{

bool HandlerCapabilityQol::createQolTags(DatabaseObjectType objectType, da::IDataAccess& access,
                                         const std::vector<std::int64_t>& ids, audit_log::IAuditContext* audit) const
{
    const std::vector<std::string> tags{m_tagName};
    bool all = true;
    for (const std::int64_t id : ids)
        all = access.attachTagsToObject(tags, id, objectType, audit) && all;
    if (!all)
        m_reporting.info("Cannot create QOL tag for object({}) because of db error",
                         static_cast<std::int32_t>(objectType));
    return all;
}

}  // namespace web
