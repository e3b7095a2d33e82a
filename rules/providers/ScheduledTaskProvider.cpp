/*
 * Exposes the fields of a scheduled task event as rule properties. A bind sends a local visitor to
 * the event, which copies the fields into the provider and sets the captured flag; the getProperty
 * overloads, one per value type, refuse to answer until that flag is set. Since the fields are
 * copies, they do not depend on the event's lifetime.
 */
#include "rules/providers/ScheduledTaskProvider.h"

#include "common/utils/TextConversion.h"
#include "events/model/ConstVisitor.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/CaseInsensitiveLess.h"

namespace rules
{

bool ScheduledTaskProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!m_captured || (propertyIndex != Name && propertyIndex != Location))
        return false;
    view->value = propertyIndex == Name ? m_name : m_location;
    return true;
}

bool ScheduledTaskProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view)
{
    if (!m_captured || propertyIndex != Enabled)
        return false;
    view->value = m_enabled;
    return true;
}

bool ScheduledTaskProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (!m_captured || propertyIndex != Type)
        return false;
    view->value = m_type;
    return true;
}

bool ScheduledTaskProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_DateTime>* view)
{
    // A task without a boundary has no value for this property, although its other properties can
    // be read.
    if (!m_captured || propertyIndex != Boundary || !m_boundary)
        return false;
    view->value = *m_boundary;
    return true;
}

bool ScheduledTaskProvider::parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                                            PropertyTypeValue<PT_Integer>& value)
{
    if (propertyIndex != Type)
        return false;
    // Lets a rule write the type as a word, in any case: "create" gives 0 and "UNKNOWN" gives 1.
    // Other words are refused and leave the value as it was.
    if (equalsIgnoringCase(text, u"Unknown"))
        value.value = 1;
    else if (equalsIgnoringCase(text, u"Create"))
        value.value = 0;
    else
        return false;
    return true;
}

bool ScheduledTaskProvider::bind(IConditionEvaluationCtx& context)
{
    const events::BaseEvent* event = context.event();
    if (event == nullptr)
        return false;

    // Being local to a member function, the class has that function's access and can write the
    // provider's private fields.
    class Capture final : public events::ConstVisitor
    {
    public:
        explicit Capture(ScheduledTaskProvider& owner) : m_owner(owner) {}
        // Makes accept report failure for events that land here, and bind passes that result on.
        bool visitDefault(const events::BaseEvent*) override { return false; }
        bool visitWinScheduledTaskEvent(const events::WinScheduledTaskEvent* task) override
        {
            m_owner.m_name = task->taskName;
            // Text properties of this type are handed out in lower case, so the copy is folded
            // here once rather than at each read.
            utils::toLowerInPlace(m_owner.m_name);
            m_owner.m_location = task->taskLocation;
            utils::toLowerInPlace(m_owner.m_location);
            m_owner.m_enabled = task->enabled;
            m_owner.m_type = task->type;
            // Cleared first so that a task without a boundary does not inherit the one from an
            // earlier event.
            m_owner.m_boundary.reset();
            if (task->boundary)
                m_owner.m_boundary = task->boundary->time_since_epoch().count();
            m_owner.m_captured = true;
            return true;
        }

    private:
        ScheduledTaskProvider& m_owner;
    } capture(*this);
    return event->accept(capture);
}

std::unique_ptr<IPropertiesProvider> createScheduledTaskProvider()
{
    return std::make_unique<ScheduledTaskProvider>();
}

}  // namespace rules
