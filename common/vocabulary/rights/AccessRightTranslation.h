#pragma once

#include "common/vocabulary/rights/AccessRight.h"

#include <functional>
#include <set>
#include <span>
#include <variant>
#include <vector>

namespace utils
{

// Older right identifiers of the console model translate into the finer ones the server's routes
// check. The translation is data: tables of rows applied to a user's rights as they are loaded.

using AccessRightSet = std::set<taliso::AccessRight, taliso::AccessRightOrder>;

// One row: the right it matches (a whole right, or a UUID with any access type), what it adds, and
// whether the matched right is kept as well.
struct RightTranslation
{
    std::variant<taliso::AccessRight, boost::uuids::uuid> key;
    std::function<void(const taliso::AccessRight&, AccessRightSet*)> translate;
    bool keepOriginal = false;

    bool matches(const taliso::AccessRight& right) const;
};

const std::vector<RightTranslation>& mainRightTranslations();
const std::vector<RightTranslation>& grantRightTranslations();
const std::vector<RightTranslation>& modeOneRightTranslations();
const std::vector<RightTranslation>& modeTwoRightTranslations();

// For each input right in order: the first matching row translates it (and keeps it when the row
// says so); a right no row matches is added unchanged.
void applyRightTranslations(std::span<const RightTranslation> table, std::span<const taliso::AccessRight> input,
                            AccessRightSet* output);

// A user's rights: the main and grant tables over the whole input; mode 1 adds the mode-one table,
// the right 7022:39 / 1 and the mode-two table; mode 2 adds the mode-two table. Every pass reads the
// input as given. The result is in the set's order.
std::vector<taliso::AccessRight> translateUserRights(std::span<const taliso::AccessRight> input, int mode);

// One right through the main table alone.
std::vector<taliso::AccessRight> translateRight(const taliso::AccessRight& right);

}  // namespace utils
