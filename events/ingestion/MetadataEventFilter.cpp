/*
 * Answers true for metadata, reputation and machine data events, while visitDefault answers false;
 * the filter holds no state of its own.
 */
#include "events/ingestion/MetadataEventFilter.h"

namespace events
{

bool MetadataEventFilter::visitDefault(const BaseEvent*)
{
    return false;
}

bool MetadataEventFilter::visitMetadataEvent(const MetadataEvent*)
{
    return true;
}

bool MetadataEventFilter::visitRepunetEvent(const RepunetEvent*)
{
    return true;
}

bool MetadataEventFilter::visitMachineDataEvent(const MachineDataEvent*)
{
    return true;
}

}  // namespace events
