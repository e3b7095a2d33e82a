#include "rules/providers/AmsiProvider.h"

#include "common/utils/TextConversion.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/ConstVisitor.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/sql/AmsiProviderSQLTranslator.h"

namespace rules
{

class AmsiProvider::Capture final : public events::ConstVisitor
{
public:
    explicit Capture(AmsiProvider& owner) : m_owner(owner) {}

    bool visitDefault(const events::BaseEvent*) override { return false; }
    bool visitAmsiTriggerEvent(const events::AmsiTriggerEvent* script) override
    {
        m_owner.m_application = script->scriptApplication;
        utils::toLowerInPlace(m_owner.m_application);
        m_owner.m_name = script->scriptName;
        utils::toLowerInPlace(m_owner.m_name);
        m_owner.m_script = script->scriptContent.text();
        m_owner.m_sha1 = script->scriptHash.sha1;
        m_owner.m_sha256 = script->scriptHash.sha256;
        return true;
    }

private:
    AmsiProvider& m_owner;
};

std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
AmsiProvider::createSqlTranslator(const ISqlTranslationContext* context) const
{
    if (context == nullptr)
        throw UnsupportedRuleSyntax("AmsiProviderSQLTranslator needs a translation context");
    return std::make_unique<AmsiProviderSQLTranslator>(*context);
}

bool AmsiProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!m_bound)
        return false;
    switch (propertyIndex)
    {
    case Script: {
        const auto text = m_texts.lookup(
            Script, [this] { return std::optional<std::u16string>(std::u16string(m_script)); }, false);
        if (!text)
            return false;
        view->value = *text;
        return true;
    }
    case ScriptApplication:
        view->value = m_application;
        return true;
    case ScriptName:
        view->value = m_name;
        return true;
    default:
        return false;
    }
}

bool AmsiProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_UnsignedInteger>* view)
{
    if (!m_bound || propertyIndex != ScriptLength)
        return false;
    view->value = m_script.size();
    return true;
}

bool AmsiProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Hash>* view)
{
    if (!m_bound)
        return false;
    if (propertyIndex == ScriptSha1 && m_sha1)
        view->value.assign(m_sha1->begin(), m_sha1->end());
    else if (propertyIndex == ScriptSha256 && m_sha256)
        view->value.assign(m_sha256->begin(), m_sha256->end());
    else
        return false;
    return true;
}

bool AmsiProvider::bind(IConditionEvaluationCtx& context)
{
    if (context.hasProcessLevel())
        return false;
    if (m_bound)
        return true;
    const events::BaseEvent* event = context.event();
    if (event == nullptr)
        return false;
    Capture capture(*this);
    m_bound = event->accept(capture);
    return m_bound;
}

void AmsiProvider::reset()
{
    m_bound = false;
    m_texts.clear();
}

std::unique_ptr<IPropertiesProvider> createAmsiProvider()
{
    return std::make_unique<AmsiProvider>();
}

}  // namespace rules
