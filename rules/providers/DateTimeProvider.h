#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "rules/providers/PropertiesProviderCRT.h"

namespace rules
{

// The component "DateTime": the hour, minute and day of the week at which the evaluated event
// happened, in the server's local time zone (rules say "outside office hours" in the server's
// time). Binds on every event; the time is computed once per event.
class DateTimeProvider final : public PropertiesProviderCRT<DateTimeProvider>
{
public:
    enum Property : unsigned
    {
        Hour = 0,
        DayOfWeek = 1,
        Minute = 2,
    };

    static constexpr std::u16string_view kComponentName = u"DateTime";
    static constexpr std::array<PropertyDescriptor, 3> kProperties{{
        {Hour, u"Hour", PT_Integer},
        {DayOfWeek, u"DayOfWeek", PT_Integer},
        {Minute, u"Minute", PT_Integer},
    }};

    DateTimeProvider() = default;
    DateTimeProvider(const DateTimeProvider&) = default;

    bool bind(IConditionEvaluationCtx& context) override;
    void reset() override;
    // False when the event's time has no local form.
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;

private:
    struct LocalTime
    {
        std::int64_t hour = 0;
        std::int64_t minute = 0;
        std::int64_t dayOfWeek = 0;  // 0 Sunday
    };

    bool m_computed = false;
    std::optional<LocalTime> m_time;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createDateTimeProvider();

}  // namespace rules
