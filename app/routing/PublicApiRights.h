#pragma once

#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"
#include "web/auth/RequestAuthHandler.h"

namespace application::public_api_rights
{

// The rights the public routes require of their callers; an empty list admits any valid token.
inline web::RequestAuthHandler::Rights detectionResolve()
{
    return {{web::consoleRightId(0x7022, 0x10), taliso::AccessType::Write}};
}
inline web::RequestAuthHandler::Rights executableBlock()
{
    return {{web::consoleRightId(0x7022, 0x6), taliso::AccessType::Write}};
}
inline web::RequestAuthHandler::Rights ruleWrite()
{
    return {{web::consoleRightId(0x7022, 0x18), taliso::AccessType::Write}};
}
inline web::RequestAuthHandler::Rights ruleState()
{
    return {{web::consoleRightId(0x7022, 0x19), taliso::AccessType::Write}};
}
inline web::RequestAuthHandler::Rights exclusionWrite()
{
    return {{web::consoleRightId(0x7022, 0x22), taliso::AccessType::Write}};
}
inline web::RequestAuthHandler::Rights processKill()
{
    return {{web::consoleRightId(0x7022, 0x8), taliso::AccessType::Use}};
}
inline web::RequestAuthHandler::Rights incidentWrite()
{
    return {{web::consoleRightId(0x7022, 0x31), taliso::AccessType::Write}};
}
inline web::RequestAuthHandler::Rights isolation()
{
    return {{web::consoleRightId(0x7004, 0x0), taliso::AccessType::Use},
            {web::consoleRightId(0x7004, 0x2043), taliso::AccessType::Write}};
}
inline web::RequestAuthHandler::Rights integration()
{
    return {{web::consoleRightId(0x7004, 0x0), taliso::AccessType::Use},
            {web::consoleRightId(0x7004, 0x2044), taliso::AccessType::Write}};
}

}  // namespace application::public_api_rights
