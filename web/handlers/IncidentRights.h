#pragma once

#include "common/vocabulary/rights/AccessRight.h"
#include "web/auth/AccessRights.h"

// The console rights the incident and comment routes check in the group of what they change.
namespace web::incident_rights
{

inline taliso::AccessRight createEditIncidents()
{
    return {consoleRightId(0x7022, 0x31), taliso::AccessType::Write};
}
inline taliso::AccessRight addObjectsToIncidents()
{
    return {consoleRightId(0x7022, 0x32), taliso::AccessType::Write};
}
inline taliso::AccessRight assignIncidents()
{
    return {consoleRightId(0x7022, 0x33), taliso::AccessType::Write};
}
inline taliso::AccessRight changeIncidentStatus()
{
    return {consoleRightId(0x7022, 0x34), taliso::AccessType::Write};
}
inline taliso::AccessRight editTags()
{
    return {consoleRightId(0x7022, 0x3), taliso::AccessType::Write};
}
inline taliso::AccessRight editNotes()
{
    return {consoleRightId(0x7022, 0x2), taliso::AccessType::Write};
}
inline taliso::AccessRight groupsAndComputers()
{
    return {rights::groupsAndComputers, taliso::AccessType::Read};
}
// Seeing an incident, its graph or its comments takes the read right in the incident's group itself: the
// groups on the path down to a user's own groups are visible for finding the way, their incidents are not.
inline taliso::AccessRight seeIncidents()
{
    return groupsAndComputers();
}

}  // namespace web::incident_rights
