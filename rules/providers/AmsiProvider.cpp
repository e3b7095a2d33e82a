/*
 * Answers typed property reads about one captured script event. `capture` stores lower-cased
 * copies of the application and script names, the optional hashes and a view of the script text.
 * The `getProperty` overloads then serve these, one overload per value type, and give false while
 * nothing is bound or when the index belongs to another type.
 */
#include "rules/providers/AmsiProvider.h"

#include "common/utils/TextConversion.h"
#include "events/model/AmsiTriggerEvent.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/AmsiProviderSQLTranslator.h"

namespace rules
{

void AmsiProvider::capture(const events::AmsiTriggerEvent& script)
{
    m_application = script.scriptApplication;
    utils::toLowerInPlace(m_application);
    m_name = script.scriptName;
    utils::toLowerInPlace(m_name);
    // Only a view is kept: the text stays in the event, which must live as long as the binding.
    m_script = script.scriptContent.text();
    m_sha1 = script.scriptHash.sha1;
    m_sha256 = script.scriptHash.sha256;
}

std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
AmsiProvider::createSqlTranslator(const ISqlTranslationContext* context) const
{
    if (context == nullptr)
        throw UnsupportedRuleSyntax("AmsiProviderSQLTranslator needs a translation context");
    return std::make_unique<AmsiProviderSQLTranslator>(*context);
}

bool AmsiProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!bound())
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
    if (!bound() || propertyIndex != ScriptLength)
        return false;
    // Counted in UTF-16 units, so a letter followed by one surrogate pair gives 3.
    view->value = m_script.size();
    return true;
}

bool AmsiProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Hash>* view)
{
    if (!bound())
        return false;
    // A hash the event lacks gives false, not an empty value.
    if (propertyIndex == ScriptSha1 && m_sha1)
        view->value.assign(m_sha1->begin(), m_sha1->end());
    else if (propertyIndex == ScriptSha256 && m_sha256)
        view->value.assign(m_sha256->begin(), m_sha256->end());
    else
        return false;
    return true;
}

void AmsiProvider::clearCaptured()
{
    // Without this, the text cached for one script could answer for the next one.
    m_texts.clear();
}

std::unique_ptr<IPropertiesProvider> createAmsiProvider()
{
    return std::make_unique<AmsiProvider>();
}

}  // namespace rules
