/*
 * Compares the rights granted to the console account with fixed sets of required rights and logs
 * what is lacking. Each check reports its own gaps at Debug and adds them to one list; where a
 * feature can be satisfied by either of two sets, just one set's gaps go into that list. At the
 * end the list loses the inherited rights, is sorted and reduced to one entry per identifier, and
 * what remains is logged at Error. The comparison itself is left to the web layer's rights
 * functions, so both places judge coverage alike.
 */
#include "app/application/ConsolePermissions.h"

#include <algorithm>
#include <initializer_list>

#include <boost/uuid/uuid_io.hpp>

#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"
#include "web/auth/AccessRights.h"

namespace application
{

namespace
{

constexpr std::int32_t Read = taliso::AccessType::Read;
constexpr std::int32_t Write = taliso::AccessType::Write;

// Pairs every identifier with the same access type; a requirement that mixes Read and Write is
// built from two calls joined by concat.
std::vector<taliso::AccessRight> rights(std::initializer_list<const char*> ids, std::int32_t accessType)
{
    std::vector<taliso::AccessRight> result;
    for (const char* id : ids)
        result.push_back({utils::parseUuid(id), accessType});
    return result;
}

// Takes the first list by value, so that it can be extended and returned while the caller's lists
// stay as they are.
std::vector<taliso::AccessRight> concat(std::vector<taliso::AccessRight> a, const std::vector<taliso::AccessRight>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string describe(const taliso::AccessRight& right)
{
    return boost::uuids::to_string(right.id) + ":" + accessTypeName(right.accessType);
}

// Logs each gap as it is found and also returns the gaps, so the caller can merge them or compare
// their number with another set's.
std::vector<taliso::AccessRight> checkAndLog(IReporting& reporting, std::span<const taliso::AccessRight> granted,
                                             const std::vector<taliso::AccessRight>& required)
{
    std::vector<taliso::AccessRight> missing = missingRights(granted, required);
    for (const auto& right : missing)
        reporting.debug("Korvan Orvel: missing permission, {}", describe(right));
    return missing;
}

// Of a check with an alternative, the set that lacks fewer rights counts; a tie goes to the alternative.
std::vector<taliso::AccessRight> checkWithAlternative(IReporting& reporting,
                                                      std::span<const taliso::AccessRight> granted,
                                                      std::string_view feature,
                                                      const std::vector<taliso::AccessRight>& required,
                                                      const std::vector<taliso::AccessRight>& alternative)
{
    reporting.debug("Korvan Orvel: validating permissions for {}", feature);
    std::vector<taliso::AccessRight> missing = checkAndLog(reporting, granted, required);
    reporting.debug("Korvan Orvel: validating alternative permissions for {}", feature);
    std::vector<taliso::AccessRight> missingAlternative = checkAndLog(reporting, granted, alternative);
    // With nothing granted, remediations lack 2 rights against 8, so the 2 count; the directory
    // synchronisation lacks 3 against 3, and the alternative's 3 count. When either set is fully
    // granted the result is empty, because zero is never beaten by a larger number. Inherited
    // rights still count here, as they are removed only from the merged list.
    return missing.size() < missingAlternative.size() ? missing : missingAlternative;
}

}  // namespace

std::string accessTypeName(std::int32_t accessType)
{
    return std::string(web::accessTypeName(accessType));
}

std::vector<taliso::AccessRight> missingRights(std::span<const taliso::AccessRight> granted,
                                               std::span<const taliso::AccessRight> required)
{
    return web::uncoveredRights(granted, required);
}

void validateConsolePermissions(IReporting& reporting, std::span<const taliso::AccessRight> granted, bool talisoUsers,
                                bool talisoGroups, bool talisoLogs)
{
    std::vector<taliso::AccessRight> all;
    // A feature that is switched off returns before the first log line and adds nothing. The
    // lambda holds the merged list by reference, so the order of the calls below is the order of
    // the entries in it.
    auto feature = [&](bool enabled, std::string_view line, const std::vector<taliso::AccessRight>& required) {
        if (!enabled)
            return;
        reporting.debug("Korvan Orvel: validating permissions for {}", line);
        auto missing = checkAndLog(reporting, granted, required);
        all.insert(all.end(), missing.begin(), missing.end());
    };
    feature(talisoUsers, "--talisoUser",
            rights({"00000000-0000-0000-7004-000000000002", "00000000-0000-0000-7004-000000000003"}, Read));
    // This feature needs two access types at once: Write on the first identifier and Read on the
    // second.
    feature(talisoGroups, "--talisoGroups",
            concat(rights({"00000000-0000-0000-7001-000000000001"}, Write),
                   rights({"00000000-0000-0000-7004-000000000000"}, Read)));
    feature(talisoLogs, "--talisoLogs", rights({"00000000-0000-0000-7004-000000000044"}, Write));

    // Unlike the three checks above, this one and the next depend on no switch and run on each
    // call.
    auto remediations = checkWithAlternative(
        reporting, granted, "remediations",
        rights({"00000000-0000-0000-7004-000000000000", "00000000-0000-0000-7004-000000000018"}, Write),
        rights({"00000000-0000-0000-7004-000000000000", "00000000-0000-0000-7004-000000002002",
                "00000000-0000-0000-7004-000000002008", "00000000-0000-0000-7004-000000002035",
                "00000000-0000-0000-7004-000000002043", "00000000-0000-0000-7004-000000002044",
                "00000000-0000-0000-7004-000000002039", "00000000-0000-0000-7004-000000002049"},
               Write));
    all.insert(all.end(), remediations.begin(), remediations.end());

    auto directory =
        checkWithAlternative(reporting, granted, "Active Directory users informations synchronization",
                             rights({"00000000-0000-0000-7004-000000000017", "00000000-0000-0000-7004-000000000041",
                                     "00000000-0000-0000-7021-000000000000"},
                                    Write),
                             rights({"00000000-0000-0000-7004-000000001013", "00000000-0000-0000-7004-000000003013",
                                     "00000000-0000-0000-7021-000000000000"},
                                    Write));
    all.insert(all.end(), directory.begin(), directory.end());

    // Rights the console hands down from others: this server can live without them, so they are reported at
    // Debug above, never as an error.
    std::erase_if(all, [](const taliso::AccessRight& right) { return web::isInheritedRight(right); });
    // std::unique drops only neighbouring duplicates, hence the sort by identifier first. The sort
    // is stable, so among entries with the same identifier the one from the earliest check stays
    // in front and is kept, with its access type.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    all.erase(std::unique(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.id == b.id; }),
              all.end());
    for (const auto& right : all)
        reporting.error("Korvan Orvel: missing permission, {}", describe(right));
}

}  // namespace application
