/*
 * Gathers the entries of one pass together with the process ids they mention. addEvent appends an
 * entry and registers its related id, addProcessId keeps the id list and the path map in step, and
 * addToList notes positions of entries. Those positions stay valid because this code only appends.
 */
#include "events/stored/EventContainer.h"

#include <utility>

namespace da
{

EventContainer::EventContainer(std::pmr::memory_resource& resource)
    : m_resource(&resource),
      m_entries(&resource),
      m_processIds(&resource),
      m_processPaths(&resource),
      m_processes(&resource),
      m_moduleMetadata(&resource),
      m_processImageMetadata(&resource)
{
    for (IndexList& list : m_lists)
        list = IndexList(&resource);
}

void EventContainer::reserve(std::size_t entries)
{
    m_entries.reserve(entries);
}

bool EventContainer::addEvent(events::EventPtr event, std::int64_t processId, std::int64_t relatedProcessId)
{
    if (!event)
        return false;
    m_entries.push_back(Entry{std::move(event), processId, relatedProcessId, kNoProcess});
    addProcessId(relatedProcessId);
    return true;
}

void EventContainer::addProcessId(std::int64_t processId, std::optional<events::PrefixedPath> path)
{
    if (processId == kNoProcess)
        return;
    auto [found, added] = m_processPaths.try_emplace(processId, std::move(path));
    if (added)
    {
        m_processIds.push_back(processId);
        return;
    }
    // try_emplace leaves path unmoved when the id is already present, so it can still fill the gap
    // of an id first added without one.
    if (!found->second && path)
        found->second = std::move(path);
}

void EventContainer::addToList(AdditionalDataList list, std::size_t position)
{
    m_lists[static_cast<std::size_t>(list)].push_back(position);
}

}  // namespace da
