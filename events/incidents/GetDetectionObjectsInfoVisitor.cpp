/*
 * Files each visited event's object list under its event id and hands it out once.
 */
#include "events/incidents/GetDetectionObjectsInfoVisitor.h"

#include <utility>

#include "events/model/BaseEvent.h"

namespace events
{

std::vector<da::DbObjectAuxiliaryInfo> GetDetectionObjectsInfoVisitor::takeObjects(std::int64_t eventId)
{
    const auto found = m_objects.find(eventId);
    if (found == m_objects.end())
        return {};
    // Moved out before the erase, which destroys the map entry and invalidates the iterator.
    std::vector<da::DbObjectAuxiliaryInfo> objects = std::move(found->second);
    m_objects.erase(found);
    return objects;
}

bool GetDetectionObjectsInfoVisitor::keep(const events::BaseEvent& event,
                                          std::vector<da::DbObjectAuxiliaryInfo>&& objects)
{
    // An empty list leaves one kept earlier untouched.
    if (objects.empty())
        return false;
    m_objects.insert_or_assign(event.id, std::move(objects));
    return true;
}

}  // namespace events
