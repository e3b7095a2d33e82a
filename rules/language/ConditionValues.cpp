/*
 * Turns the value texts of a condition element into typed values and registers the comparison that
 * holds them. Both builders follow the same path: check that type and operator go together, read
 * the text, switch from the run-time type to a compile-time one, convert, then register.
 * Registration comes last, so an error on the way leaves the site unchanged. Each step that fails
 * records its own error in the context, and the callers above it just pass kNoConditionId on.
 */
#include "rules/language/ConditionValues.h"

#include <string>
#include <utility>

#include "common/utils/TextConversion.h"
#include "rules/definitions/RuleAttributes.h"
#include "rules/definitions/RuleMessages.h"
#include "rules/definitions/RuleVocabulary.h"
#include "rules/language/ComparatorDispatch.h"
#include "rules/language/OperatorKeywords.h"
#include "rules/providers/IPropertiesProvider.h"

namespace rules
{
namespace
{
namespace conditionValues
{

// The text as a value of type N: the provider's conversion, then its names of values.
template <EPropertyType N>
bool convertValue(const ConditionBuildContext& context, IPropertiesProvider& provider, unsigned propertyIndex,
                  std::u16string_view text, std::u16string_view propertyName, const pugi::xml_node& condition,
                  typename PropertyType<N>::Value& out)
{
    // Binding to the base for N selects the parse methods that work on this value type.
    IPropertiesProviderBase<N>& typed = provider;
    PropertyTypeValue<N> value;
    // The order matters: names are tried only after the plain conversion has failed, so a text
    // that both would accept takes its converted meaning. Only the first attempt is given the
    // target platform.
    if (!typed.parseValue(propertyIndex, text, value, context.targetPlatform) &&
        !typed.parseNamedValue(propertyIndex, text, value))
    {
        recordConditionError(context, condition,
                             rulez::makeLocalizedMessageList(rulez::msg::invalidValue, utils::toUtf8(text),
                                                             utils::toUtf8(propertyName)));
        return false;
    }
    // The output is written only on success; after a failure the caller's variable keeps what it
    // held.
    out = std::move(value.value);
    return true;
}

// Lets one loop fill different collection types: whatever has push_back is appended to, so order
// and duplicates stay, and anything else goes through insert.
template <class Collection, class Value>
void addToCollection(Collection& collection, Value&& value)
{
    if constexpr (requires { collection.push_back(std::forward<Value>(value)); })
        collection.push_back(std::forward<Value>(value));
    else
        collection.insert(std::forward<Value>(value));
}

// An internal misuse (an operator the type has no comparison for) is reported like a keyword the
// type does not accept, never as a silent success.
ConditionId unsupported(const ConditionBuildContext& context, EPropertyType type, EComparisonOperator op,
                        const pugi::xml_node& condition)
{
    // Only the operator is known here, so the message names its positive keyword even when the
    // rule used the negative one.
    recordConditionError(context, condition,
                         rulez::makeLocalizedMessageList(rulez::msg::unsupportedCondition,
                                                         utils::toUtf8(operatorKeywordPair(op).positive),
                                                         std::string(propertyTypeDisplayName(type))));
    return kNoConditionId;
}

}  // namespace conditionValues
}  // namespace

ConditionId createSingleValueCondition(const ConditionBuildContext& context, EPropertyType type, EComparisonOperator op,
                                       IPropertiesProvider& provider, unsigned propertyIndex,
                                       std::u16string_view propertyName, const pugi::xml_node& condition)
{
    using namespace conditionValues;
    // In and IsEmpty are refused even for types that support them, since neither works on a single
    // value. Checking before the attribute is read makes an unsuitable operator the reported
    // error, not a missing value.
    if (op == EComparisonOperator::In || op == EComparisonOperator::IsEmpty || !isSupportedComparison(type, op))
        return unsupported(context, type, op, condition);

    std::u16string text;
    // The reader is handed the error record itself, so nothing more is recorded here.
    if (!rulez::readRequiredAttribute(text, condition, "value", context.error))
        return kNoConditionId;

    return dispatch::withPropertyType(type, [&](auto typeTag) -> ConditionId {
        constexpr EPropertyType N = decltype(typeTag)::value;
        typename PropertyType<N>::Value value = emptyValue<N>();
        if (!convertValue<N>(context, provider, propertyIndex, text, propertyName, condition, value))
            return kNoConditionId;
        return dispatch::withComparisonOperator(op, [&](auto opTag) -> ConditionId {
            constexpr EComparisonOperator Op = decltype(opTag)::value;
            // The dispatcher instantiates this lambda for every operator, so these two need a
            // branch that compiles; the check at the top keeps them from arriving at run time.
            if constexpr (Op == EComparisonOperator::In || Op == EComparisonOperator::IsEmpty)
                return kNoConditionId;
            else
                return dispatch::registerComparator<N, Op>(context.site, provider, propertyIndex, std::move(value));
        });
    });
}

ConditionId createValueListCondition(const ConditionBuildContext& context, EPropertyType type,
                                     IPropertiesProvider& provider, unsigned propertyIndex,
                                     std::u16string_view propertyName, std::u16string_view keyword,
                                     const pugi::xml_node& condition)
{
    using namespace conditionValues;
    // This run-time check is the one that records an error for the user.
    if (!isSupportedComparison(type, EComparisonOperator::In))
        return unsupported(context, type, EComparisonOperator::In, condition);

    if (rulez::hasRuleAttribute(condition, rulez::attribute::value))
    {
        recordConditionError(context, condition,
                             utils::makeLocalizedMessageList(rulez::msg::valueNotAllowed, utils::toUtf8(keyword)));
        return kNoConditionId;
    }

    return dispatch::withPropertyType(type, [&](auto typeTag) -> ConditionId {
        constexpr EPropertyType N = decltype(typeTag)::value;
        // Keeps the code below from being instantiated for types without an In comparison. The
        // check at the top has already turned those types away, so no message is needed here.
        if constexpr (!isSupportedComparison(N, EComparisonOperator::In))
        {
            return kNoConditionId;
        }
        else
        {
            // The values are gathered here before anything is registered: if the third item is
            // bad, the first two are dropped with this local collection.
            typename PropertyType<N>::InCollection values;
            bool anyItem = false;
            pugi::xml_node item;
            while (rulez::nextChildElement(condition, item, rulez::element::item))
            {
                anyItem = true;
                std::u16string text;
                if (!rulez::readRequiredAttribute(text, item, "value", context.error))
                    return kNoConditionId;
                typename PropertyType<N>::Value value = emptyValue<N>();
                // A bad item text is reported at the condition element, not at the item, but the
                // message carries the text itself.
                if (!convertValue<N>(context, provider, propertyIndex, text, propertyName, condition, value))
                    return kNoConditionId;
                addToCollection(values, std::move(value));
            }
            // A list without items is an error, not a comparison that has nothing to compare with.
            if (!anyItem)
            {
                recordConditionError(context, condition,
                                     utils::makeLocalizedMessageList(rulez::msg::missingTag, std::string("item")));
                return kNoConditionId;
            }
            // The whole collection moves into one comparator, so three items make one condition,
            // not three.
            return dispatch::registerComparator<N, EComparisonOperator::In>(context.site, provider, propertyIndex,
                                                                            std::move(values));
        }
    });
}

}  // namespace rules
