/*
 * Attaches one configured tag to a list of objects, with a separate database call for each id.
 */
#include "web/handlers/HandlerCapabilityQol.h"

#include <optional>

#include "common/reporting/IReporting.h"
#include "db/access/AuditActor.h"
#include "web/auth/IAuditContext.h"

namespace web
{

bool HandlerCapabilityQol::createQolTags(ah::DatabaseObjectType objectType, da::IObjectTagsData& access,
                                         const std::vector<std::int64_t>& ids, audit_log::IAuditContext* audit) const
{
    const std::vector<std::string> tags{m_tagName};
    std::optional<da::AuditActor> actor;
    // The actor wraps the caller's audit context by raw pointer; without a context the calls below
    // get null.
    if (audit)
        actor = da::AuditActor{audit->getUserUuid(), [audit] { audit->markWritten(); }};
    bool all = true;
    // The call stands left of &&, so it runs even after a failure: if the second of three ids
    // fails, the third is still tagged and the result is false.
    for (const std::int64_t id : ids)
        all = access.attachTagsToObject(tags, id, objectType, actor ? &*actor : nullptr) && all;
    if (!all)
        m_reporting.info("Cannot create QOL tag for object({}) because of db error",
                         static_cast<std::int32_t>(objectType));
    return all;
}

}  // namespace web
