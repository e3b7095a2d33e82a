#include "rules/providers/VolumeShadowCopyDeleteProvider.h"

#include "common/utils/TextConversion.h"
#include "events/model/ConstVisitor.h"
#include "events/model/VolumeShadowCopyDeleteEvent.h"
#include "rules/engine/IConditionEvaluationCtx.h"

namespace rules
{

bool VolumeShadowCopyDeleteProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!m_bound || propertyIndex >= m_texts.size())
        return false;
    view->value = m_texts[propertyIndex];
    return true;
}

bool VolumeShadowCopyDeleteProvider::bind(IConditionEvaluationCtx& context)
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
        explicit Capture(std::array<std::u16string, 5>& texts) : m_texts(texts) {}
        bool visitDefault(const events::BaseEvent*) override { return false; }
        bool visitVolumeShadowCopyDeleteEvent(const events::VolumeShadowCopyDeleteEvent* deleted) override
        {
            m_texts = {deleted->snapshotDeviceObject, deleted->originalVolumeName, deleted->originatingMachine,
                       deleted->serviceMachine, deleted->providerName};
            for (std::u16string& text : m_texts)
                utils::toLowerInPlace(text);
            return true;
        }

    private:
        std::array<std::u16string, 5>& m_texts;
    } capture(m_texts);
    m_bound = event->accept(capture);
    return m_bound;
}

void VolumeShadowCopyDeleteProvider::reset()
{
    m_bound = false;
}

std::unique_ptr<IPropertiesProvider> createVolumeShadowCopyDeleteProvider()
{
    return std::make_unique<VolumeShadowCopyDeleteProvider>();
}

}  // namespace rules
