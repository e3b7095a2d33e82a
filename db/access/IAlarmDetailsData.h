#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/RulesContentRecords.h"

namespace da
{
struct Alarm;
struct Rule;
}  // namespace da

namespace da
{

// The alarm details of the console. The calling rules are those of IDataAccess.
class IAlarmDetailsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IAlarmDetailsData() = default;

    // Alarm details for the console.
    // The alarm with its rule, module, processes, computer, network data, tags and the user its process ran
    // as, in the caller's language; the event carries its id only. False, and the record as it was, when
    // there is no such alarm; false, partly filled, when the user lookup fails.
    virtual bool getAlarm(da::Alarm* alarm, std::int32_t alarmId) = 0;
    // Appends the MITRE ATT&CK techniques (id, name) the rule version names, in id order; a technique
    // missing from the catalogue has an empty name.
    virtual bool getMitreNames(std::int32_t ruleId, std::vector<da::MitreField>* techniques) = 0;
    // The rule's stored texts in the caller's language, by kind: 0 description, 1 malicious causes,
    // 2 benign causes, 3 recommended actions, 4 name, 5 category (later rows win, other kinds are
    // ignored). False, and the rule untouched, when none is stored.
    virtual bool loadRuleDescriptionFromDatabase(da::Rule* rule) = 0;
};

}  // namespace da
