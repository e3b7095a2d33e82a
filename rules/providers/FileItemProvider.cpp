/*
 * Finds the file that a condition on an event, or on a process of its chain, is about. For an
 * event, bind lets a visitor pick the path that fits the event's kind; in a process scope, or when
 * the visitor finds none, the image of the current process takes its place. The paths are held as
 * pointers into the event and the process, so they are good only while those live, and bind has to
 * run again for the next event or process. Binding fails only if neither source gives a path.
 */
#include "rules/providers/FileItemProvider.h"

#include <variant>

#include "events/model/CodeInjectionEvent.h"
#include "events/model/ConstVisitor.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/FileAttributeEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WinVirtualDiskMountedEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/sql/FileItemProviderSQLTranslator.h"
#include "rules/sql/ISqlTranslationContext.h"

namespace rules
{
namespace file_item_provider_detail
{

// The file an operation works on; events that name none leave the path null.
class OperationFileVisitor final : public events::ConstVisitor
{
public:
    bool visitProcessEvent(const events::ProcessEvent* event) override { return takeImage(event->process.get()); }
    bool visitOpenProcessEvent(const events::OpenProcessEvent* event) override
    {
        // The image of the process being opened, not of the one that opens it.
        return takeImage(event->targetProcess.get());
    }
    bool visitFileIoCreateEvent(const events::FileIoCreateEvent* event) override
    {
        return take(event->targetFile.path);
    }
    bool visitFileIoInfoEvent(const events::FileIoInfoEvent* event) override { return take(event->targetFile.path); }
    bool visitFileIoReadWriteEvent(const events::FileIoReadWriteEvent* event) override
    {
        return take(event->targetFile.path);
    }
    // The old name; the new one is "DestFileItem"'s.
    bool visitFileRenameEvent(const events::FileRenameEvent* event) override { return take(event->targetFile.path); }
    bool visitDllLoadEvent(const events::DllLoadEvent* event) override { return take(event->dllPath.path); }
    bool visitModuleDropEvent(const events::ModuleDropEvent* event) override { return take(event->targetPath.path); }
    bool visitDriverEvent(const events::DriverEvent* event) override { return take(event->driverPath.path); }
    bool visitFileAttributeEvent(const events::FileAttributeEvent* event) override
    {
        return take(event->targetFile.path);
    }
    bool visitWinVirtualDiskMountedEvent(const events::WinVirtualDiskMountedEvent* event) override
    {
        return take(event->vhdFile.path);
    }
    bool visitWinServicesActivityEvent(const events::WinServicesActivityEvent* event) override
    {
        return take(event->modulePath.path);
    }
    // A COM handler action names no executable.
    bool visitWinScheduledTaskEvent(const events::WinScheduledTaskEvent* event) override
    {
        // get_if gives null when the action holds another alternative. The path then stays null
        // and bind turns to the process image.
        const auto* details = std::get_if<events::ScheduledTaskDetails>(&event->action);
        return details != nullptr && take(details->modulePath.path);
    }
    bool visitCodeInjectionEvent(const events::CodeInjectionEvent* event) override
    {
        return takeImage(event->targetProcess.get());
    }
    bool visitWmiExecutionEvent(const events::WmiExecutionEvent* event) override
    {
        return takeImage(event->targetProcess.get());
    }

    const events::PrefixedPath* path = nullptr;

private:
    bool take(const events::PrefixedPath& found)
    {
        // found refers to the event's own member, so the address stays good after this call;
        // taking the parameter by value would leave path dangling.
        path = &found;
        return true;
    }
    // Null is tested before imagePath is read. On null, path is left alone, which leads to the
    // fallback in bind.
    bool takeImage(const events::ProcessInfo* process) { return process != nullptr && take(process->imagePath); }
};

}  // namespace file_item_provider_detail

bool FileItemProvider::bind(IConditionEvaluationCtx& context)
{
    // Cleared first because a process scope skips the visitor; an old path left here would win
    // over the process image below.
    m_path = nullptr;
    if (!context.hasProcessLevel())
    {
        if (const events::BaseEvent* event = context.event())
        {
            file_item_provider_detail::OperationFileVisitor visitor;
            // The result of accept is not needed: the path alone tells whether a file was found.
            event->accept(visitor);
            m_path = visitor.path;
        }
    }
    // In a process scope, and for events that name no file, the file is the process's image.
    const events::ProcessInfo* process = context.currentProcess();
    // Set even when the event names a file, so that both paths are known after bind. For a DLL
    // load, m_path is the DLL and m_processImage is the image of the current process.
    m_processImage = process != nullptr ? &process->imagePath : nullptr;
    if (m_path == nullptr)
        m_path = m_processImage;
    return m_path != nullptr;
}

std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
FileItemProvider::createSqlTranslator(const ISqlTranslationContext* context) const
{
    // The translator is built from the dereferenced context, so null has to be stopped before
    // that.
    if (context == nullptr)
        throw UnsupportedRuleSyntax("FileItemProviderSQLTranslator needs a translation context!");
    return std::make_unique<FileItemProviderSQLTranslator>(*context);
}

std::unique_ptr<IPropertiesProvider> createFileItemProvider()
{
    return std::make_unique<FileItemProvider>();
}

}  // namespace rules
