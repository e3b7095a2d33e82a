// The alarm's detail page: the alarm itself, its rule's stored texts and the rule's MITRE techniques.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/Alarm.h"
#include "db/access/AlarmDetailsDataAccess.h"
#include "db/access/AlarmRecordReader.h"
#include "db/access/Rule.h"
#include "db/access/RulesContentRecords.h"
#include "db/access/UserDirectoryDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

// Builds the alarm from a single row in a fixed order: head columns, user details, tail columns.
// Returns no value when the query finds no row.
std::optional<da::Alarm> AlarmDetailsDataAccess::getAlarm(std::int32_t alarmId)
{
    // Lets the free reader functions use this object's renderPath. It captures this and is used
    // only while the call runs.
    const da::AlarmPathRenderer renderer = [this](std::uint32_t kind, const std::string& path) {
        return renderPath(kind, path);
    };
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::Alarm> {
        auto prepared =
            connection->prepareCachedStatement(statements().formatStatement(dbc::sqlStatement<"GET_ALARM">(), 1));
        // Read once so that the three language parameters, 0, 2 and 3, agree within one query. The
        // alarm id goes to positions 1 and 4.
        const std::int32_t language = languageId();
        prepared->setInt32(0, language);
        prepared->setInt32(1, alarmId);
        prepared->setInt32(2, language);
        prepared->setInt32(3, language);
        prepared->setInt32(4, alarmId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::Alarm alarm;
        // Has to come before the user lookup, which takes its key from alarm.userInfo.userId.
        da::readAlarmHeadColumns(*rows, alarm, renderer);
        // A user without a row keeps only the id the alarm names.
        if (std::optional<da::ExtendedUserInfo> user =
                UserDirectoryDataAccess(sharedCore()).getUserInfo(alarm.userInfo.userId))
            alarm.userInfo = std::move(*user);
        // Taken after the lookup so that it gets the name found there. Without a user row it
        // copies whatever name userInfo already holds.
        alarm.processUser = alarm.userInfo.userName;
        // Continues on the same row, so rows must not be advanced between the two readers.
        da::readAlarmTailColumns(*rows, alarm);
        return alarm;
    });
}

// Gives one entry per row in the order the query returns them, and an empty vector for a rule
// without techniques.
std::vector<da::MitreField> AlarmDetailsDataAccess::getMitreNames(std::int32_t ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::MitreField> techniques;
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_MITRE_NAMES">()));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            techniques.push_back(da::MitreField{rows->getString(0), rows->getString(1)});
        return techniques;
    });
}

// Fills the caller's rule in place, looked up by its guid and the current language. Returns true
// if at least one row came back. Texts without a row keep the value they had before the call.
bool AlarmDetailsDataAccess::loadRuleDescriptionFromDatabase(da::Rule& stored)
{
    da::Rule* const rule = &stored;
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_RULE_DESCRIPTION">()));
        // A nil guid is bound as SQL NULL rather than as 16 zero bytes, so the statement sees an
        // absent value.
        if (rule->guid.is_nil())
            prepared->setNullBinary(0);
        else
            prepared->setBytes(0, rule->guid.data, rule->guid.size());
        prepared->setInt32(1, languageId());
        auto rows = prepared->executeQuery();
        bool found = false;
        while (rows && rows->next())
        {
            found = true;
            std::string text = rows->getString(1);
            // Column 0 says which text the row holds: a row with 4 sets the name. If a number
            // repeats, the last row wins.
            switch (rows->getInt32(0))
            {
            case 0:
                rule->description = std::move(text);
                break;
            case 1:
                rule->maliciousCauses = std::move(text);
                break;
            case 2:
                rule->benignCauses = std::move(text);
                break;
            case 3:
                rule->recommendedActions = std::move(text);
                break;
            case 4:
                rule->name = std::move(text);
                break;
            case 5:
                rule->category = std::move(text);
                break;
            // Other numbers are ignored, yet such a row still counts as found.
            default:
                break;
            }
        }
        return found;
    });
}

}  // namespace da
