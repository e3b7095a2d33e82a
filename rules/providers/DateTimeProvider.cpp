/*
 * Converts the event's timestamp to local time once per evaluation and answers hour, minute and
 * weekday from the result. `bind` does the conversion, and later binds reuse it until `reset`.
 */
#include "rules/providers/DateTimeProvider.h"

#include <ctime>

#include "common/utils/Ticks.h"
#include "events/model/BaseEvent.h"
#include "rules/engine/IConditionEvaluationCtx.h"

namespace rules
{

bool DateTimeProvider::bind(IConditionEvaluationCtx& context)
{
    if (m_computed)
        return true;
    // Set before the early returns, so a missing event or failed conversion isn't tried again
    // until `reset`. The bind still succeeds then, and `getProperty` gives false.
    m_computed = true;
    m_time.reset();
    const events::BaseEvent* event = context.event();
    if (event == nullptr)
        return true;
    // Floor division, so that a time before 1970 still falls into the right second.
    const std::int64_t ticks = event->timestamp.time_since_epoch().count();
    // Division truncates toward zero: -1 tick gives 0 with remainder -1, and the correction makes
    // it second -1.
    std::int64_t seconds = ticks / utils::kTicksPerSecond;
    if (ticks % utils::kTicksPerSecond < 0)
        --seconds;
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr)
        return true;
    // `tm_wday` counts from 0 for Sunday to 6 for Saturday.
    m_time = LocalTime{local.tm_hour, local.tm_min, local.tm_wday};
    return true;
}

void DateTimeProvider::reset()
{
    m_computed = false;
    m_time.reset();
}

bool DateTimeProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (!m_time)
        return false;
    switch (propertyIndex)
    {
    case Hour:
        view->value = m_time->hour;
        return true;
    case DayOfWeek:
        view->value = m_time->dayOfWeek;
        return true;
    case Minute:
        view->value = m_time->minute;
        return true;
    default:
        return false;
    }
}

std::unique_ptr<IPropertiesProvider> createDateTimeProvider()
{
    return std::make_unique<DateTimeProvider>();
}

}  // namespace rules
