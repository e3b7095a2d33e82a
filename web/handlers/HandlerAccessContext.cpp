/*
 * Builds the targets checker with a callback that makes new default-language data objects when
 * called. The callback owns the moved-in data bundle, so it does not depend on this call's
 * parameter.
 */
#include "web/handlers/HandlerAccessContext.h"

#include <utility>

#include "db/access/IAlarmFloodData.h"
#include "db/access/IObjectTargetsData.h"

namespace web
{

TargetGroupsChecker
HandlerAccessContext::targetsChecker(HandlerData<da::IAlarmFloodData, da::IObjectTargetsData> data) const
{
    return TargetGroupsChecker(rights, groups, [data = std::move(data)] {
        return data.createDefaultLanguageData<da::IAlarmFloodData, da::IObjectTargetsData>();
    });
}

}  // namespace web
