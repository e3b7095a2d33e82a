#include "web/handlers/HandlerAccessContext.h"

#include "db/access/IAlarmFloodData.h"
#include "db/access/IObjectTargetsData.h"

namespace web
{

TargetGroupsChecker HandlerAccessContext::targetsChecker(const HandlerCapabilityDataAccess& data) const
{
    return TargetGroupsChecker(rights, groups, [&data] {
        return data.createDefaultLanguageData<da::IAlarmFloodData, da::IObjectTargetsData>();
    });
}

}  // namespace web
