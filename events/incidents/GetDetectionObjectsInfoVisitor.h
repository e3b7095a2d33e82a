#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "db/access/DbObjectAuxiliaryInfo.h"
#include "events/model/ConstVisitor.h"

namespace events
{

// Collects, per stored event, the objects the event concerns. This base handles no event class; the
// visitors derived from it decide which objects of which classes count.
class GetDetectionObjectsInfoVisitor : public events::ConstVisitor
{
public:
    // The list kept for the event id, moved out (a second call gets nothing); empty when there is none.
    std::vector<da::DbObjectAuxiliaryInfo> takeObjects(std::int64_t eventId);

protected:
    // Keeps a non-empty list under the event's id, replacing one kept before; true when it kept it.
    bool keep(const events::BaseEvent& event, std::vector<da::DbObjectAuxiliaryInfo>&& objects);

private:
    std::unordered_map<std::int64_t, std::vector<da::DbObjectAuxiliaryInfo>> m_objects;
};

}  // namespace events
