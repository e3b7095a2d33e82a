/*
 * Answers conditions about a WMI execution event from fields filled by capture. Class name, method
 * name and client machine are lower-cased at once, whereas the command line is kept as it came and
 * serves two properties: directly for the case-sensitive one, and through m_texts for the ordinary
 * one.
 */
#include "rules/providers/WmiExecutionProvider.h"

#include <optional>

#include "common/utils/TextConversion.h"
#include "events/model/WmiExecutionEvent.h"

namespace rules
{

bool WmiExecutionProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!bound())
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
        // m_texts is given a way to obtain the raw command line, and an empty result means no
        // answer.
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
    if (!bound() || propertyIndex != CaseSensitiveCommandLine)
        return false;
    view->value = m_commandLine;
    return true;
}

bool WmiExecutionProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view)
{
    if (!bound() || propertyIndex != IsLocal)
        return false;
    view->value = m_local;
    return true;
}

void WmiExecutionProvider::capture(const events::WmiExecutionEvent& execution)
{
    m_className = execution.className;
    utils::toLowerInPlace(m_className);
    m_methodName = execution.methodName;
    utils::toLowerInPlace(m_methodName);
    // Must not be lower-cased here, because CaseSensitiveCommandLine returns this very text.
    m_commandLine = execution.commandLine;
    m_local = execution.local;
    m_clientMachine = execution.clientMachineFQDN;
    utils::toLowerInPlace(m_clientMachine);
    // Drops whatever m_texts holds for the previous command line, which no longer matches the new
    // one.
    m_texts.clear();
}

// The plain fields keep their old values, but the getters refuse to read them while unbound and
// the next capture overwrites them all.
void WmiExecutionProvider::clearCaptured()
{
    m_texts.clear();
}

std::unique_ptr<IPropertiesProvider> createWmiExecutionProvider()
{
    return std::make_unique<WmiExecutionProvider>();
}

}  // namespace rules
