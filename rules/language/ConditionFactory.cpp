/*
 * Chooses the comparison for one condition element and registers it with the parser's site. The
 * operators accepted by the property type are tried in turn, and the one whose positive or
 * negative word equals the keyword hands over to a builder for emptiness, a value list or a single
 * value. Negation is wrapped around the finished comparison afterwards. Failure travels back as
 * kNoConditionId, with the error left in the context.
 */
#include "rules/language/ConditionFactory.h"

#include <memory>
#include <string>
#include <utility>

#include "common/utils/TextConversion.h"
#include "rules/conditions/LogicalNot.h"
#include "rules/definitions/RuleVocabulary.h"
#include "rules/language/ComparatorDispatch.h"
#include "rules/language/ConditionValues.h"
#include "rules/language/IExpressionParserSite.h"
#include "rules/language/OperatorKeywords.h"
#include "rules/providers/IPropertiesProvider.h"

namespace rules
{
utils::LocalizedString makeUnsupportedConditionMessage(std::u16string_view keyword, std::string_view displayName)
{
    return rulez::makeLocalizedMessageList(rulez::msg::unsupportedCondition, utils::toUtf8(keyword),
                                           std::string(displayName));
}

std::optional<ConditionId> matchKeywordPair(const ConditionBuildContext& context, std::u16string_view positive,
                                            std::u16string_view negative, const std::function<ConditionId()>& builder,
                                            std::u16string_view keyword)
{
    const bool isPositive = keyword == positive;
    // An empty optional means "not this pair, try the next"; it differs from kNoConditionId, which
    // means the pair matched but its builder failed.
    if (!isPositive && keyword != negative)
        return std::nullopt;
    const ConditionId id = builder();
    // A failed build must not be wrapped, or the negation would turn the failure into a registered
    // condition.
    if (id == kNoConditionId || isPositive)
        return id;
    // The positive comparison is already registered, so a negative keyword leaves two conditions
    // in the site and the caller gets the id of the outer one.
    return context.site.addCondition(std::make_unique<LogicalNot>(id));
}

ConditionId createEmptinessCondition(const ConditionBuildContext& context, EPropertyType type,
                                     IPropertiesProvider& provider, unsigned propertyIndex, std::u16string_view keyword,
                                     const pugi::xml_node& condition)
{
    if (rulez::hasRuleAttribute(condition, rulez::attribute::value))
    {
        recordConditionError(context, condition,
                             utils::makeLocalizedMessageList(rulez::msg::valueNotAllowed, utils::toUtf8(keyword)));
        return kNoConditionId;
    }
    // The run-time type becomes the constant N, so that the empty value and the comparator class
    // are of the same type.
    return dispatch::withPropertyType(type, [&](auto typeTag) -> ConditionId {
        constexpr EPropertyType N = decltype(typeTag)::value;
        return dispatch::registerComparator<N, EComparisonOperator::IsEmpty>(context.site, provider, propertyIndex,
                                                                             emptyValue<N>());
    });
}

ConditionId createTypedCondition(const ConditionBuildContext& context, EPropertyType type,
                                 IPropertiesProvider& provider, unsigned propertyIndex,
                                 std::u16string_view propertyName, std::u16string_view keyword,
                                 const pugi::xml_node& condition)
{
    for (const EComparisonOperator op : acceptedOperators(type))
    {
        const OperatorKeywordPair& pair = operatorKeywordPair(op);
        // The work is deferred because builders record errors and register conditions, which may
        // happen only once the keyword has matched. The captures by reference hold because the
        // call is made within this iteration.
        const auto builder = [&]() -> ConditionId {
            switch (op)
            {
            case EComparisonOperator::IsEmpty:
                return createEmptinessCondition(context, type, provider, propertyIndex, keyword, condition);
            case EComparisonOperator::In:
                return createValueListCondition(context, type, provider, propertyIndex, propertyName, keyword,
                                                condition);
            default:
                return createSingleValueCondition(context, type, op, provider, propertyIndex, propertyName, condition);
            }
        };
        // The first pair that names the keyword decides, whatever its builder answers.
        if (const auto id = matchKeywordPair(context, pair.positive, pair.negative, builder, keyword))
            return *id;
    }
    // Reached only when no pair named the keyword, so it cannot overwrite an error that a builder
    // recorded.
    recordConditionError(context, condition, makeUnsupportedConditionMessage(keyword, propertyTypeDisplayName(type)));
    return kNoConditionId;
}

}  // namespace rules
