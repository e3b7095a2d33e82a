#include "console/sync/TagDecision.h"

#include "db/access/ConsoleSyncRecords.h"

namespace console_sync
{

TagDecision decideTag(std::optional<std::int32_t> databaseState, std::optional<std::int32_t> consoleKind)
{
    TagDecision decision;
    if (databaseState && !consoleKind)
        decision.addOnConsole = *databaseState != da::MachineTagState::Detached;
    else if (!databaseState && consoleKind)
        decision.addInDatabase = *consoleKind != kConsoleTagRemoved;
    else if (databaseState && consoleKind)
    {
        if (*databaseState == da::MachineTagState::Unchanged)
            decision.removeInDatabase = *consoleKind == kConsoleTagRemoved;
        else if (*databaseState == da::MachineTagState::Attached)
            decision.addOnConsole = *consoleKind == kConsoleTagRemoved;
        else
            decision.removeOnConsole = *consoleKind != kConsoleTagRemoved;
    }
    return decision;
}

}  // namespace console_sync
