/*
 * Answers questions about a bundle from its container fields and the server's settings, without
 * keeping state. The result of evaluation() is meant to be fed to needsReevaluation().
 */
#include "events/schema/BundleContainer.h"

#include "proto/pbEvents/pbEvents.pb.h"

namespace bundle
{

BundleContainer::Evaluation BundleContainer::evaluation(const pbEvents::EventLog& bundle,
                                                        std::int32_t currentRulesVersion)
{
    if (!bundle.has_eventsevaluatedwith())
        return Evaluation::NotEvaluated;
    const std::int32_t version = bundle.eventsevaluatedwith().rulesversion();
    // Version 0 counts as current whatever the server's revision: with revision 7, both 0 and 7
    // are Current and 6 is Outdated.
    return version == 0 || version == currentRulesVersion ? Evaluation::Current : Evaluation::Outdated;
}

bool BundleContainer::needsReevaluation(Evaluation evaluation, bool reevaluateOutdated, bool forceReevaluation)
{
    switch (evaluation)
    {
    case Evaluation::NotEvaluated:
        return true;
    case Evaluation::Outdated:
        return reevaluateOutdated || forceReevaluation;
    case Evaluation::Current:
        break;
    }
    // Results that are already current are evaluated again only when forced.
    return forceReevaluation;
}

bool BundleContainer::dropForDatabaseId(const pbEvents::EventLog& bundle, bool settingOn,
                                        std::string_view ownDatabaseId)
{
    return settingOn && bundle.has_databaseid() && !bundle.databaseid().empty() && bundle.databaseid() != ownDatabaseId;
}

}  // namespace bundle
