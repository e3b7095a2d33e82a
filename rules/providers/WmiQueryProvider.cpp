#include "rules/providers/WmiQueryProvider.h"

#include "common/utils/TextConversion.h"
#include "events/model/ConstVisitor.h"
#include "events/model/WmiQueryEvent.h"
#include "rules/engine/IConditionEvaluationCtx.h"

namespace rules
{

bool WmiQueryProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!m_bound || (propertyIndex != Query && propertyIndex != ClientMachineFQDN))
        return false;
    view->value = propertyIndex == Query ? m_query : m_clientMachine;
    return true;
}

bool WmiQueryProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view)
{
    if (!m_bound || propertyIndex != IsLocal)
        return false;
    view->value = m_local;
    return true;
}

bool WmiQueryProvider::bind(IConditionEvaluationCtx& context)
{
    if (context.hasProcessLevel())
        return false;
    if (m_bound)
        return true;
    const events::BaseEvent* event = context.event();
    if (event == nullptr)
        return false;

    class Capture final : public events::ConstVisitor
    {
    public:
        explicit Capture(WmiQueryProvider& owner) : m_owner(owner) {}
        bool visitDefault(const events::BaseEvent*) override { return false; }
        bool visitWmiQueryEvent(const events::WmiQueryEvent* query) override
        {
            m_owner.m_query = query->query;
            utils::toLowerInPlace(m_owner.m_query);
            m_owner.m_local = query->local;
            m_owner.m_clientMachine = query->clientMachineFQDN;
            utils::toLowerInPlace(m_owner.m_clientMachine);
            return true;
        }

    private:
        WmiQueryProvider& m_owner;
    } capture(*this);
    m_bound = event->accept(capture);
    return m_bound;
}

void WmiQueryProvider::reset()
{
    m_bound = false;
}

std::unique_ptr<IPropertiesProvider> createWmiQueryProvider()
{
    return std::make_unique<WmiQueryProvider>();
}

}  // namespace rules
