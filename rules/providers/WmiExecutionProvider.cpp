#include "rules/providers/WmiExecutionProvider.h"

#include <optional>

#include "common/utils/TextConversion.h"
#include "events/model/ConstVisitor.h"
#include "events/model/WmiExecutionEvent.h"
#include "rules/engine/IConditionEvaluationCtx.h"

namespace rules
{

bool WmiExecutionProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!m_bound)
        return false;
    switch (propertyIndex)
    {
    case ClassName:
        view->value = m_className;
        return true;
    case MethodName:
        view->value = m_methodName;
        return true;
    case CommandLine: {
        const auto text = m_texts.lookup(
            CommandLine, [this] { return std::optional<std::u16string>(m_commandLine); }, false);
        if (!text)
            return false;
        view->value = *text;
        return true;
    }
    case ClientMachineFQDN:
        view->value = m_clientMachine;
        return true;
    default:
        return false;
    }
}

bool WmiExecutionProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_CaseSensitiveString>* view)
{
    if (!m_bound || propertyIndex != CaseSensitiveCommandLine)
        return false;
    view->value = m_commandLine;
    return true;
}

bool WmiExecutionProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view)
{
    if (!m_bound || propertyIndex != IsLocal)
        return false;
    view->value = m_local;
    return true;
}

bool WmiExecutionProvider::bind(IConditionEvaluationCtx& context)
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
        explicit Capture(WmiExecutionProvider& owner) : m_owner(owner) {}
        bool visitDefault(const events::BaseEvent*) override { return false; }
        bool visitWmiExecutionEvent(const events::WmiExecutionEvent* execution) override
        {
            m_owner.m_className = execution->className;
            utils::toLowerInPlace(m_owner.m_className);
            m_owner.m_methodName = execution->methodName;
            utils::toLowerInPlace(m_owner.m_methodName);
            m_owner.m_commandLine = execution->commandLine;
            m_owner.m_local = execution->local;
            m_owner.m_clientMachine = execution->clientMachineFQDN;
            utils::toLowerInPlace(m_owner.m_clientMachine);
            m_owner.m_texts.clear();
            return true;
        }

    private:
        WmiExecutionProvider& m_owner;
    } capture(*this);
    m_bound = event->accept(capture);
    return m_bound;
}

void WmiExecutionProvider::reset()
{
    m_bound = false;
    m_texts.clear();
}

std::unique_ptr<IPropertiesProvider> createWmiExecutionProvider()
{
    return std::make_unique<WmiExecutionProvider>();
}

}  // namespace rules
