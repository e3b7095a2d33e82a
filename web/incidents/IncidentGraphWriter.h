#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "db/access/AlarmRelatedObjectsInfo.h"
#include "db/access/DbObjectAuxiliaryInfo.h"

namespace da
{
class IDataAccess;
}

namespace web
{

class IStoredEventsSource;

// The objects worth showing beside each detection, by detection id.
using DetectionObjectsMap = std::unordered_map<std::int32_t, std::vector<da::DbObjectAuxiliaryInfo>>;

// The relevant objects of the detections that have a stored row. A detection that is not a rule's gets
// them from its kind; a rule's detection from the malicious target its rule names, or, when the rule
// names none, from the stored event that raised it, followed by its computer. events may be null while
// no rule detection needs its event; a detection that does then fails the call. False when a read fails.
bool getRelevantDetectionObjects(da::IDataAccess& data, IStoredEventsSource* events,
                                 const std::vector<std::int32_t>& alarmIds, DetectionObjectsMap* objects);

// Works out which objects detections concern, over the data access and the stored events. Built on the
// stack for one piece of work; it borrows both and keeps no state between calls.
class IncidentGraphWriter
{
public:
    IncidentGraphWriter(da::IDataAccess& data, IStoredEventsSource* events) : m_data(data), m_events(events) {}

    // The relevant objects of one detection, moved into objects; false when the reads fail or the
    // detection has no stored row.
    bool getDetectionRelevantObjects(std::int32_t alarmId, std::vector<da::DbObjectAuxiliaryInfo>* objects);
    // The same for a detection whose row the caller has read already; false when the reads fail or it
    // yields no object.
    bool getAlarmObjects(const da::AlarmRelatedObjectsInfo& alarm, std::vector<da::DbObjectAuxiliaryInfo>* objects);

private:
    da::IDataAccess& m_data;
    IStoredEventsSource* m_events;
};

}  // namespace web
