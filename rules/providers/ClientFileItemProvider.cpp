/*
 * Finds the image path of the client process behind a WMI execution or query event. `bind` sends a
 * visitor through the event and keeps the pointer it brings back; other event classes leave that
 * pointer null and the bind fails.
 */
#include "rules/providers/ClientFileItemProvider.h"

#include "events/model/ConstVisitor.h"
#include "events/model/ProcessInfo.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "rules/engine/IConditionEvaluationCtx.h"

namespace rules
{
namespace client_file_item_provider_detail
{

class ClientImageVisitor final : public events::ConstVisitor
{
public:
    bool visitWmiExecutionEvent(const events::WmiExecutionEvent* event) override
    {
        return takeImage(event->clientProcess.get());
    }
    bool visitWmiQueryEvent(const events::WmiQueryEvent* event) override
    {
        return takeImage(event->clientProcess.get());
    }

    const events::PrefixedPath* path = nullptr;

private:
    bool takeImage(const events::ProcessInfo* process)
    {
        if (process == nullptr)
            return false;
        // Points into the event's process data, so it is valid only while the event lives.
        path = &process->imagePath;
        return true;
    }
};

}  // namespace client_file_item_provider_detail

bool ClientFileItemProvider::bind(IConditionEvaluationCtx& context)
{
    // Cleared first, so that a refused bind can't leave a path of an earlier event behind.
    m_path = nullptr;
    const events::BaseEvent* event = context.event();
    if (context.hasProcessLevel() || event == nullptr)
        return false;
    client_file_item_provider_detail::ClientImageVisitor visitor;
    // The result of `accept` isn't needed: a null path already tells that no image was found.
    event->accept(visitor);
    m_path = visitor.path;
    return m_path != nullptr;
}

std::unique_ptr<IPropertiesProvider> createClientFileItemProvider()
{
    return std::make_unique<ClientFileItemProvider>();
}

}  // namespace rules
