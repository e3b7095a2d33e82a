/*
 * Recognises an alarm raised by a rule and answers questions about it from a private copy. bind
 * sends a visitor through the event, turns the alarm's numeric score into a class and copies the
 * description's texts and GUID, after which the getProperty overloads read only those members.
 * Until bind has succeeded every getter refuses, and after reset they refuse again.
 * parseNamedValue gives the severity names the same numbers that severityClass produces, so the
 * two must change together.
 */
#include "rules/providers/SentivarDetectionProvider.h"

#include "common/utils/TextConversion.h"
#include "events/model/ConstVisitor.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleDescription.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/NamedIntegerValue.h"

namespace rules
{
namespace sentivar_detection_provider_detail
{

// Finds the rule alarm of the event; other events are not detections of a rule.
class RuleAlarmVisitor final : public events::ConstVisitor
{
public:
    bool visitRuleActivatedAlarmEvent(const events::RuleActivatedAlarmEvent* event) override
    {
        // The pointer refers into the visited event, so it is used only inside bind, where the
        // data is copied out.
        alarm = event;
        return true;
    }

    const events::RuleActivatedAlarmEvent* alarm = nullptr;
};

}  // namespace sentivar_detection_provider_detail

// Each test relies on the ones before it: 39 gives 1, 40 gives 2, 69 gives 2, 70 gives 3, while 0
// and 101 fail the range check and give 0.
std::int64_t SentivarDetectionProvider::severityClass(std::int32_t severity) noexcept
{
    if (severity < 1 || severity > 100)
        return 0;
    if (severity < 40)
        return 1;
    if (severity < 70)
        return 2;
    return 3;
}

bool SentivarDetectionProvider::bind(IConditionEvaluationCtx& context)
{
    // A second bind keeps the first capture without looking at the context, so reset must run
    // before the provider can take up another event.
    if (m_bound)
        return true;
    const events::BaseEvent* event = context.event();
    if (event == nullptr)
        return false;
    sentivar_detection_provider_detail::RuleAlarmVisitor visitor;
    // The visitor does not override the default visit, so a non-null pointer is the proof that the
    // alarm callback ran.
    if (!event->accept(visitor) || visitor.alarm == nullptr)
        return false;
    const events::RuleActivatedAlarmEvent& alarm = *visitor.alarm;
    m_severityClass = severityClass(alarm.severityScore);
    // An alarm without a rule description (none is built that way by the evaluator) still binds,
    // with empty texts and no GUID.
    if (alarm.description)
    {
        m_ruleName = alarm.description->name;
        m_ruleCategory = alarm.description->category;
        m_ruleGuid = alarm.description->ruleGuid;
    }
    else
    {
        m_ruleName.clear();
        m_ruleCategory.clear();
        m_ruleGuid = boost::uuids::uuid{};
    }
    utils::toLowerInPlace(m_ruleName);
    utils::toLowerInPlace(m_ruleCategory);
    m_bound = true;
    return true;
}

void SentivarDetectionProvider::reset()
{
    m_bound = false;
    m_severityClass = 0;
    // Swapping with an empty temporary also gives up the string's buffer, which clear would
    // usually keep.
    std::u16string().swap(m_ruleName);
    std::u16string().swap(m_ruleCategory);
    m_ruleGuid = boost::uuids::uuid{};
}

bool SentivarDetectionProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (!m_bound || propertyIndex != RuleSeverity)
        return false;
    view->value = m_severityClass;
    return true;
}

bool SentivarDetectionProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!m_bound)
        return false;
    switch (propertyIndex)
    {
    case RuleName:
        view->value = m_ruleName;
        return true;
    case RuleCategory:
        view->value = m_ruleCategory;
        return true;
    default:
        return false;
    }
}

bool SentivarDetectionProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Uuid>* view)
{
    // A nil GUID counts as no value, so an alarm without a description fails here although its
    // texts can be read as empty.
    if (!m_bound || propertyIndex != RuleGuid || m_ruleGuid.is_nil())
        return false;
    view->value = m_ruleGuid;
    return true;
}

bool SentivarDetectionProvider::parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                                                PropertyTypeValue<PT_Integer>& value)
{
    if (propertyIndex != RuleSeverity)
        return false;
    static constexpr NamedIntegerValue kNames[] = {{u"Information", 1}, {u"Warning", 2}, {u"Threat", 3}};
    return lookupNamedInteger(kNames, text, value.value);
}

std::unique_ptr<IPropertiesProvider> createSentivarDetectionProvider()
{
    return std::make_unique<SentivarDetectionProvider>();
}

}  // namespace rules
