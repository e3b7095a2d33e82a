#include "events/reporters/CollectingAlarmReporter.h"

namespace events
{

CollectingAlarmReporter::~CollectingAlarmReporter()
{
    if (m_collected.empty())
        return;
    // A destructor must not throw: a failed log write loses the lines, not the upload thread.
    try
    {
        m_target->reportAll(m_collected);
    }
    catch (...)
    {
    }
}

}  // namespace events
