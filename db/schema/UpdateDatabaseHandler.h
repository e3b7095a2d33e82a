#pragma once

#include <cstdint>

#include "common/reporting/IReporting.h"
#include "db/schema/DatabaseUpdateArgs.h"
#include "db/schema/IConfigDataAccess.h"
#include "db/schema/IStoredRuleConverter.h"
#include "db/schema/IUserSettingsDataAccess.h"
#include "db/schema/ListFilterConverter.h"

namespace dbc
{

// The upgrades of stored data that only the program understands, run after the update script: the
// conversion of stored rules to newer rule forms and the rewriting of the list filters in users'
// settings and presets. Rows of the `config` table record what is done, so that a repeated update
// converts nothing twice: "rulesToTargetConverted" holds the finished conversions and
// "updateUserSettingsAndPresets_2_3" asks for the filter rewriting until it has succeeded.
class UpdateDatabaseHandler
{
public:
    // Without a rule converter or a settings data access the matching task is left requested for a
    // later update.
    UpdateDatabaseHandler(IReporting& sink, IConfigDataAccess& config, IUserSettingsDataAccess* users,
                          IStoredRuleConverter* rules, bool cloud);

    // Converts the rules (1 + 2 + 4 in the cloud, 1 + 4 otherwise), then the settings and presets. Any
    // failure becomes an InstallerError carrying its text.
    void run(DatabaseUpdateResult& result);
    void convertRules(DatabaseUpdateResult* result, std::uint32_t flags);
    void updateUserSettingsAndPresets();

private:
    // Filters name users by their console user name; the converted ones carry their UUID.
    ListFilterConverter makeFilterConverter();
    bool convertSettings();
    bool convertPresets();

    IReporting& m_sink;
    IConfigDataAccess& m_config;
    IUserSettingsDataAccess* m_users;
    IStoredRuleConverter* m_rules;
    bool m_cloud;
};

}  // namespace dbc
