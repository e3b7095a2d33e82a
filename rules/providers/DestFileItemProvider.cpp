/*
 * Gives rule conditions the new path of a renamed file. bind sends the event through a small
 * visitor that notes where the path lies, and keeps that address in m_path. For any other event
 * the visitor's path stays null and the component does not bind.
 */
#include "rules/providers/DestFileItemProvider.h"

#include "events/model/ConstVisitor.h"
#include "events/model/FileRenameEvent.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/sql/DestFileItemProviderSQLTranslator.h"
#include "rules/sql/ISqlTranslationContext.h"

namespace rules
{
namespace dest_file_item_provider_detail
{

class RenameTargetVisitor final : public events::ConstVisitor
{
public:
    bool visitFileRenameEvent(const events::FileRenameEvent* event) override
    {
        // Points into the event, so it is good only as long as the event lives.
        path = &event->newFile.path;
        return true;
    }

    const events::PrefixedPath* path = nullptr;
};

}  // namespace dest_file_item_provider_detail

bool DestFileItemProvider::bind(IConditionEvaluationCtx& context)
{
    // Cleared before the early return, so that a refused bind leaves no path of an earlier event
    // behind.
    m_path = nullptr;
    const events::BaseEvent* event = context.event();
    if (context.hasProcessLevel() || event == nullptr)
        return false;
    dest_file_item_provider_detail::RenameTargetVisitor visitor;
    event->accept(visitor);
    m_path = visitor.path;
    return m_path != nullptr;
}

std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
DestFileItemProvider::createSqlTranslator(const ISqlTranslationContext* context) const
{
    // Tested first because the translator is built from the dereferenced context.
    if (context == nullptr)
        throw UnsupportedRuleSyntax("DestFileItemProviderSQLTranslator needs a translation context!");
    return std::make_unique<DestFileItemProviderSQLTranslator>(*context);
}

std::unique_ptr<IPropertiesProvider> createDestFileItemProvider()
{
    return std::make_unique<DestFileItemProvider>();
}

}  // namespace rules
