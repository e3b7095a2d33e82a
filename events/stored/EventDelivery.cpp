/*
 * Turns the entries of a filled container into linked events and passes them to the consumer. For
 * each entry, deliver looks up the event's own process, hands the related ids to one reused
 * visitor and lets the event accept it; the visitor links further processes by event class and
 * calls the consumer. A visit that returns false, or the lack of a process the class needs, makes
 * the entry invalid: it is logged and counted, and the loop goes on. The container's process, path
 * and image metadata maps must be filled beforehand, since they are only looked up here.
 */
#include "events/stored/EventDelivery.h"

#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/ConstVisitor.h"
#include "events/model/IEventsConsumer.h"
#include "events/model/MetadataEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/Visitor.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "events/stored/EventContainer.h"
#include "events/stored/IModuleMetadataRefresher.h"
#include "events/stored/ReadingContext.h"

#include <exception>
#include <memory>

namespace da
{
namespace
{

// The classes that need their process; every other class, and process events other than ends, stands
// alone.
class RequireProcessVisitor final : public events::ConstVisitor
{
public:
    bool visitDefault(const events::BaseEvent* /*event*/) override { return false; }
    bool visitProcessEvent(const events::ProcessEvent* event) override { return event->type == 2 || event->type == 4; }

// Each use generates one override that answers true without looking at the event. The override
// keyword makes a class unknown to the visitor interface a compile error.
#define VQ_NEEDS_PROCESS(Class)                                                                                        \
    bool visit##Class(const events::Class* /*event*/) override                                                         \
    {                                                                                                                  \
        return true;                                                                                                   \
    }
    VQ_NEEDS_PROCESS(OpenProcessEvent)
    VQ_NEEDS_PROCESS(RegistryEvent)
    VQ_NEEDS_PROCESS(FileIoCreateEvent)
    VQ_NEEDS_PROCESS(FileIoInfoEvent)
    VQ_NEEDS_PROCESS(FileRenameEvent)
    VQ_NEEDS_PROCESS(FileIoReadWriteEvent)
    VQ_NEEDS_PROCESS(TcpIpEvent)
    VQ_NEEDS_PROCESS(TcpIpProtocolIdentifiedEvent)
    VQ_NEEDS_PROCESS(HttpEvent)
    VQ_NEEDS_PROCESS(OutboundTrafficEvent)
    VQ_NEEDS_PROCESS(ExploitDetectedAlarmEvent)
    VQ_NEEDS_PROCESS(BlockedAddressAlarmEvent)
    VQ_NEEDS_PROCESS(CryptoBlockerDetectionAlarmEvent)
    VQ_NEEDS_PROCESS(DllLoadEvent)
    VQ_NEEDS_PROCESS(ModuleDropEvent)
    VQ_NEEDS_PROCESS(ScriptExecutedEvent)
    VQ_NEEDS_PROCESS(DropEvent)
    VQ_NEEDS_PROCESS(StoreEvent)
    VQ_NEEDS_PROCESS(DnsResolveEvent)
    VQ_NEEDS_PROCESS(AmsiTriggerEvent)
    VQ_NEEDS_PROCESS(MarkAsCompromisedEvent)
    VQ_NEEDS_PROCESS(CodeInjectionEvent)
    VQ_NEEDS_PROCESS(DriverEvent)
    VQ_NEEDS_PROCESS(FileAttributeEvent)
    VQ_NEEDS_PROCESS(SystemApiCallEvent)
    VQ_NEEDS_PROCESS(BehavioralEvent)
    VQ_NEEDS_PROCESS(DropProcessEvent)
#undef VQ_NEEDS_PROCESS
};

// For these types visitProcessEvent treats the related id as the started process; other types are
// delivered with the process already set.
bool startsProcess(std::int32_t type) noexcept
{
    return type == 1 || type == 3 || type == 5 || type == 6 || type == 40;
}

// A metadata event's path kind: the Linux and macOS kind families collapse to their first kind.
std::uint32_t reducedKind(std::uint32_t kind) noexcept
{
    // Both ranges include their ends, so 80 and 101 become 64 and 270 becomes 256, while 102 falls
    // through to 0.
    if (kind >= 64 && kind <= 101)
        return 64;
    if (kind >= 256 && kind <= 270)
        return 256;
    return 0;
}

// Links and delivers one event at a time; the visit result tells the caller whether the event
// reached the consumer. One object serves the whole run, so setEntry must come before each accept,
// or the ids of the previous entry would be used.
class PrepareEventVisitor final : public events::Visitor
{
public:
    PrepareEventVisitor(const ReadingContext& context, EventContainer& container, events::IEventsConsumer& consumer,
                        ModuleMetadataFlags flags, IModuleMetadataRefresher* refresher)
        : m_context(context), m_container(container), m_consumer(consumer), m_flags(flags), m_refresher(refresher)
    {
    }

    void setEntry(const EventContainer::Entry& entry) noexcept
    {
        m_related = entry.relatedProcessId;
        m_secondRelated = entry.secondRelatedProcessId;
    }

    bool visitDefault(events::BaseEvent* event) override { return deliver(*event); }

    // For a start, event->process comes in as the parent and the related id names the child. With
    // own id 10 and related id 20, process 20 gets 10 as its parent, 10 gets 20 as a child, and
    // the event goes out with process 20.
    bool visitProcessEvent(events::ProcessEvent* event) override
    {
        if (!startsProcess(event->type))
            return deliver(*event);
        events::ProcessInfoPtr child = lookup(m_related);
        // Without the started process there is nothing to report, so false makes the entry
        // invalid.
        if (!child)
            return false;
        // An exception while linking costs only the relation: it is logged and the event is still
        // delivered. If setParent throws, addChild is skipped.
        try
        {
            child->setParent(event->process, m_context.maxProcessDepth);
            event->process->addChild(child);
        }
        catch (const std::exception& error)
        {
            m_context.reporting.log(Info, "{}. Process: '{}' ({})", error.what(),
                                    utils::toUtf8(child->imagePath.toString(false)), child->uniqueIdentifier);
        }
        // A path reported for the started process replaces the one in its process object; without
        // a report the object keeps its own.
        const auto path = m_container.processPaths().find(m_related);
        if (path != m_container.processPaths().end() && path->second)
            child->imagePath = *path->second;
        // Must follow the linking, which needs the parent in event->process, and precede the
        // metadata step, which reads the child from it.
        event->process = child;
        if ((m_flags & ModuleMetadataFlags_Collect) != 0)
            tryGenerateMetadataEventForProcess(*event);
        return deliver(*event);
    }

    bool visitOpenProcessEvent(events::OpenProcessEvent* event) override
    {
        // The target is mandatory: an id of -1 or one without a loaded process gives false, and
        // the consumer does not see the event.
        event->targetProcess = lookup(m_related);
        return event->targetProcess && deliver(*event);
    }

    bool visitCodeInjectionEvent(events::CodeInjectionEvent* event) override
    {
        event->targetProcess = lookup(m_related);
        return event->targetProcess && deliver(*event);
    }

    bool visitWmiExecutionEvent(events::WmiExecutionEvent* event) override
    {
        // Both processes are optional. An id of -1 leaves the field as it was, an unknown id sets
        // it to null, and the event is delivered either way.
        if (m_related != EventContainer::kNoProcess)
            event->targetProcess = lookup(m_related);
        if (m_secondRelated != EventContainer::kNoProcess)
            event->clientProcess = lookup(m_secondRelated);
        return deliver(*event);
    }

    bool visitWmiQueryEvent(events::WmiQueryEvent* event) override
    {
        // For this class the related id names the client, and its absence does not stop delivery.
        if (m_related != EventContainer::kNoProcess)
            event->clientProcess = lookup(m_related);
        return deliver(*event);
    }

    bool visitWinServicesActivityEvent(events::WinServicesActivityEvent* event) override
    {
        if (m_related != EventContainer::kNoProcess)
            event->serviceProcess = lookup(m_related);
        return deliver(*event);
    }

    // Null means either no id or an id without a loaded process; the callers decide whether that
    // makes the event invalid.
    events::ProcessInfoPtr lookup(std::int64_t processId) const
    {
        if (processId == EventContainer::kNoProcess)
            return nullptr;
        const auto found = m_container.processes().find(processId);
        return found == m_container.processes().end() ? nullptr : found->second;
    }

private:
    bool deliver(events::BaseEvent& event)
    {
        // An exception from the consumer is not caught here or in the loop, so it ends the whole
        // run.
        m_consumer.consume(event);
        return true;
    }

    void tryGenerateMetadataEventForProcess(const events::ProcessEvent& event)
    {
        const auto& child = *event.process;
        // A missing or null record drops only the metadata event; the process event itself still
        // goes out.
        const auto found = m_container.processImageMetadata().find(child.uniqueIdentifier);
        if (found == m_container.processImageMetadata().end() || !found->second)
        {
            m_context.reporting.log(Error, "SqlReader::tryGenerateMetadataEventForProcess. Missing process metadata. "
                                           "MetadataEvent will not be generated");
            return;
        }
        const ModuleMetadata& stored = *found->second;
        // One of the two hashes is enough; the record is refused only when both are absent.
        if (!stored.identifier.sha1 && !stored.identifier.sha256)
        {
            m_context.reporting.log(Error, "SqlReader::tryGenerateMetadataEventForProcess. Empty module hash. "
                                           "MetadataEvent will not be generated");
            return;
        }
        if (m_refresher == nullptr)
            return;
        // The refresh stands before the delivery flag check because it runs even when no metadata
        // event is wanted.
        ModuleMetadataPtr cached = m_refresher->refresh(stored);
        if ((m_flags & ModuleMetadataFlags_DeliverMetadataEvents) == 0)
            return;
        // When the refresher gives nothing back, the stored record is delivered instead.
        if (!cached)
            cached = found->second;
        // Stays in its default state when no path was reported for the process.
        events::FileTarget path;
        const auto reported = m_container.processPaths().find(child.uniqueIdentifier);
        if (reported != m_container.processPaths().end() && reported->second)
            path.path = events::PrefixedPath(reducedKind(reported->second->kind),
                                             std::u16string(reported->second->relativePath()));
        // The event lives for the call only: a consumer that keeps it copies it.
        events::MetadataEvent metadataEvent(event.timestamp, std::move(cached), std::move(path), 1);
        metadataEvent.clientId = event.clientId;
        m_consumer.consume(metadataEvent);
    }

    // Held by reference, so the visitor must not outlive the arguments of the deliver call that
    // creates it.
    const ReadingContext& m_context;
    EventContainer& m_container;
    events::IEventsConsumer& m_consumer;
    ModuleMetadataFlags m_flags;
    IModuleMetadataRefresher* m_refresher;
    std::int64_t m_related = EventContainer::kNoProcess;
    std::int64_t m_secondRelated = EventContainer::kNoProcess;
};

}  // namespace

bool EventDelivery::requiresProcess(const events::BaseEvent& event)
{
    RequireProcessVisitor visitor;
    return event.accept(visitor);
}

std::size_t EventDelivery::deliver(const ReadingContext& context, EventContainer& container,
                                   events::IEventsConsumer& consumer, ModuleMetadataFlags flags,
                                   IModuleMetadataRefresher* refresher)
{
    PrepareEventVisitor prepare(context, container, consumer, flags, refresher);
    std::size_t invalid = 0;
    for (auto& entry : container.entries())
    {
        // An entry with a null event is skipped silently and does not count as invalid.
        if (!entry.event)
            continue;
        events::BaseEvent& event = *entry.event;
        // Set before the visit, since the visitor takes it as the parent when a process starts.
        event.process = prepare.lookup(entry.processId);
        prepare.setEntry(entry);
        // The check on the left keeps events that lack a needed process from being visited: a
        // TcpIpEvent with an unknown process id is counted as invalid without reaching the
        // visitor.
        if ((event.process || !requiresProcess(event)) && event.accept(prepare))
            continue;
        context.reporting.log(Error, "SqlReader encountered invalid event {}", event.id);
        ++invalid;
    }
    return invalid;
}

}  // namespace da
