#include "web/handlers/ShellAccessRights.h"

#include "common/utils/UuidText.h"

namespace web
{

const std::vector<taliso::AccessRight>& shellAccessRights()
{
    static const std::vector<taliso::AccessRight> rights{
        taliso::AccessRight{utils::parseUuid("00000000-0000-0000-7004-000000000000"), taliso::AccessType::Use},
        taliso::AccessRight{utils::parseUuid("00000000-0000-0000-7022-000000000040"), taliso::AccessType::Use}};
    return rights;
}

}  // namespace web
