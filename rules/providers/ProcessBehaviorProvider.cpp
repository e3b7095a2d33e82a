#include "rules/providers/ProcessBehaviorProvider.h"

#include "events/model/BehavioralEvent.h"
#include "events/model/ConstVisitor.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/NamedIntegerValue.h"

namespace rules
{
namespace process_behavior_provider_detail
{

class BehavioralEventVisitor final : public events::ConstVisitor
{
public:
    bool visitBehavioralEvent(const events::BehavioralEvent* event) override
    {
        behavior = event;
        return true;
    }

    const events::BehavioralEvent* behavior = nullptr;
};

}  // namespace process_behavior_provider_detail

bool ProcessBehaviorProvider::bind(IConditionEvaluationCtx& context)
{
    if (context.hasProcessLevel())
        return false;
    process_behavior_provider_detail::BehavioralEventVisitor visitor;
    const events::BaseEvent* event = context.event();
    if (event == nullptr || !event->accept(visitor) || visitor.behavior == nullptr)
    {
        m_bound = false;
        return false;
    }
    // The agent's code is a signed 32-bit number sent unsigned.
    m_value = static_cast<std::int32_t>(visitor.behavior->behaviorType);
    m_bound = true;
    return true;
}

void ProcessBehaviorProvider::reset()
{
    m_bound = false;
}

bool ProcessBehaviorProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (!m_bound || propertyIndex != FileOperations)
        return false;
    view->value = m_value;
    return true;
}

bool ProcessBehaviorProvider::parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                                              PropertyTypeValue<PT_Integer>& value)
{
    if (propertyIndex != FileOperations)
        return false;
    static constexpr NamedIntegerValue kNames[] = {
        {u"Unknown", 0},
        {u"WrBarrier1", 1},
        {u"WrBarrier2", 2},
        {u"RenameBarrier1", 3},
        {u"RenameBarrier2", 4},
        {u"MultiextWrBarrier1", 5},
        {u"MultiextWrBarrier2", 6},
        {u"MultiextRenameBarrier1", 7},
        {u"MultiextRenameBarrier2", 8},
        {u"BlobDetection", 9},
    };
    return lookupNamedInteger(kNames, text, value.value);
}

std::unique_ptr<IPropertiesProvider> createProcessBehaviorProvider()
{
    return std::make_unique<ProcessBehaviorProvider>();
}

}  // namespace rules
