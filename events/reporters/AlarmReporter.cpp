/*
 * Formats one alarm as a single Info line, taking the image hash from the module identifier and
 * passing the rule name, user name and image path through the line-break escaping first.
 */
#include "events/reporters/AlarmReporter.h"

#include "common/reporting/IReporting.h"
#include "common/utils/HexText.h"
#include "common/utils/Ticks.h"
#include "common/utils/UuidText.h"
#include "events/reporters/LogLineText.h"

namespace events
{

void AlarmReporter::report(const da::AlarmReportingInfo& alarm)
{
    if (!m_reporting.passes(Info))
        return;
    const auto& module = alarm.moduleIdentifier;
    // SHA-1 wins when both hashes are present; with neither, the hash stays empty and its place in
    // the line is blank.
    std::string hash;
    if (module.sha1)
        hash = utils::toHexString(module.sha1->data(), module.sha1->size(), true);
    else if (module.sha256)
        hash = utils::toHexString(module.sha256->data(), module.sha256->size(), true);
    // Ticks become whole seconds by integer division, so the fraction is dropped.
    m_reporting.info("{} - alarm({} {} {} ({}) {} {} {} {})",
                     reporters::localTimeText(alarm.time / utils::kTicksPerSecond), alarm.severityScore,
                     utils::toUuidString(alarm.computerUuid), reporters::escapeLineBreaks(alarm.ruleName),
                     alarm.alarmId, reporters::escapeLineBreaks(alarm.userName),
                     reporters::escapeLineBreaks(alarm.imagePath), hash, utils::toUuidString(alarm.alarmUuid));
}

}  // namespace events
