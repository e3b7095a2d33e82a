/*
 * Turns a stream of stored events into counts of what each process did. Each event passes through
 * a visitor that picks a list, builds a key from the event and raises the count of the event's
 * process under that key. The lists belong to the collector and grow over the whole stream;
 * conversion then copies them into an ActivitySummary and completes the processes through the
 * caller's fetch. A protocol event only adds to a connection counted earlier, so the order of the
 * events matters.
 */
#include "events/stored/ProcessActionsCollector.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/serialization/JsonSerializer.h"
#include "common/utils/IpAddress.h"
#include "common/utils/TextConversion.h"
#include "db/access/ProcessRecords.h"
#include "events/model/BaseEvent.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/FileTarget.h"
#include "events/model/HttpEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RegistryEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "events/model/Visitor.h"
#include "events/stored/StoredEventsAccess.h"

namespace da
{

namespace
{

// Operation types that change a registry key: delete key, set value, delete value, rename key. Creating
// and opening a key change nothing.
constexpr std::int32_t kRegistryChanges[] = {34, 36, 37, 38};
// File operations that change a file, by the event kind that carries them.
constexpr std::int32_t kCreateChanges[] = {255, 2};
constexpr std::int32_t kInfoChanges[] = {69, 70, 71, 72};
constexpr std::int32_t kWriteChanges[] = {68, 73};
constexpr std::int32_t kReads[] = {1, 67};
// Connections opened and accepted.
constexpr std::int32_t kConnections[] = {12, 15};

// The array's length is deduced from the argument, so a type can be added to a table without
// touching the callers.
template <std::size_t N>
bool isOneOf(std::int32_t type, const std::int32_t (&types)[N])
{
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

// The text becomes a list key, so a target with details and one without share an entry only if
// both give the same text.
std::string render(const events::FileTarget& target)
{
    if (target.details)
        return target.details->text;
    return utils::toUtf8(target.path.toString(false));
}

// The address with its port and, when known, the host name; empty when the address is unset.
std::string connectionKey(const utils::IpAddress& address, const std::u16string& hostName)
{
    const std::optional<std::string> text = address.toString(true);
    if (!text)
        return {};
    std::string key = *text;
    if (!hostName.empty())
        key += " (" + utils::toUtf8(hostName) + ")";
    return key;
}

// Sorts a single event into the collector's lists and keeps no state of its own. Every visit
// method returns true, also for an event it passes over, so skipping is not reported as a failure.
class ActionsVisitor : public events::Visitor
{
public:
    explicit ActionsVisitor(ProcessActionsCollector& lists) : m_lists(lists) {}

    bool visitRegistryEvent(events::RegistryEvent* event) override
    {
        if (isOneOf(event->type, kRegistryChanges))
            count(m_lists.registryModifications, render(event->registryKey), *event);
        return true;
    }
    bool visitFileIoCreateEvent(events::FileIoCreateEvent* event) override
    {
        if (isOneOf(event->type, kCreateChanges))
            count(m_lists.fileModifications, render(event->targetFile), *event);
        return true;
    }
    bool visitFileIoInfoEvent(events::FileIoInfoEvent* event) override
    {
        if (isOneOf(event->type, kInfoChanges))
            count(m_lists.fileModifications, render(event->targetFile), *event);
        return true;
    }
    // Every rename changes its file, counted under the old name.
    bool visitFileRenameEvent(events::FileRenameEvent* event) override
    {
        count(m_lists.fileModifications, render(event->targetFile), *event);
        return true;
    }
    bool visitFileIoReadWriteEvent(events::FileIoReadWriteEvent* event) override
    {
        // Writes and reads go to different lists, so a file that was both written and read has an
        // entry in each. A type in neither table is passed over.
        if (isOneOf(event->type, kWriteChanges))
            count(m_lists.fileModifications, render(event->targetFile), *event);
        else if (isOneOf(event->type, kReads))
            count(m_lists.fileReads, render(event->targetFile), *event);
        return true;
    }
    bool visitTcpIpEvent(events::TcpIpEvent* event) override
    {
        if (!isOneOf(event->type, kConnections))
            return true;
        std::string key = connectionKey(event->address, event->hostName);
        // An unset address gives an empty key, which would otherwise gather unrelated connections
        // in one entry.
        if (!key.empty())
            count(m_lists.networkConnections, std::move(key), *event);
        return true;
    }
    // Names the protocol of a connection the same process made; counts nothing of its own.
    bool visitTcpIpProtocolIdentifiedEvent(events::TcpIpProtocolIdentifiedEvent* event) override
    {
        if (event->protocol.empty() || !event->process)
            return true;
        // The key has to be built exactly as in visitTcpIpEvent. A connection not counted yet, or
        // counted under another host name, is not found and the protocol is dropped.
        const auto entry = m_lists.networkConnections.find(connectionKey(event->address, event->hostName));
        if (entry == m_lists.networkConnections.end())
            return true;
        // Looked up with find rather than operator[], so that a process without a counted
        // connection does not gain an entry with count 0.
        const auto process = entry->second.processes.find(event->process->uniqueIdentifier);
        // Parameters are a set, so a protocol identified repeatedly is kept once.
        if (process != entry->second.processes.end())
            process->second.parameters.insert(utils::toUtf8(event->protocol));
        return true;
    }
    bool visitHttpEvent(events::HttpEvent* event) override
    {
        count(m_lists.urlConnections, utils::toUtf8(event->url), *event);
        return true;
    }
    bool visitModuleDropEvent(events::ModuleDropEvent* event) override
    {
        // One line: the console parses the key back into the dropped file's object.
        utils::JsonSerializer json(true);
        // The whole object is the key, so field order and formatting must stay the same for all
        // events. Drops of one path with different module ids or origins are separate entries.
        json.beginObject();
        json.writeName("path");
        json.writeString(render(event->targetPath));
        json.writeName("moduleId");
        json.writeNumber(event->moduleId);
        json.writeName("hasUrlOrigin");
        // The origins are bits: a value of 5 gives true for the URL, false for email and true for
        // rdpclip.
        json.writeRaw((event->moduleOrigins & 1u) != 0 ? "true" : "false");
        json.writeName("hasEmailOrigin");
        json.writeRaw((event->moduleOrigins & 2u) != 0 ? "true" : "false");
        json.writeName("hasRdpclipOrigin");
        json.writeRaw((event->moduleOrigins & 4u) != 0 ? "true" : "false");
        json.endObject();
        count(m_lists.droppedExecutables, json.takeText(), *event);
        return true;
    }
    bool visitDnsResolveEvent(events::DnsResolveEvent* event) override
    {
        // The replies are part of the key, so one name resolved to different answers gives several
        // entries.
        count(m_lists.dnsResolutions,
              "REQUEST: " + utils::toUtf8(event->query) + "; REPLIES: " + utils::toUtf8(event->repliesText(false)),
              *event);
        return true;
    }

private:
    // An event without a process is no process's action.
    static void count(ProcessActionsCollector::List& list, std::string key, const events::BaseEvent& event)
    {
        if (!event.process)
            return;
        // Creates the entry on first use; later spellings that differ only in case find the same
        // one.
        ProcessActionsCollector::Entry& entry = list[std::move(key)];
        ++entry.processes[event.process->uniqueIdentifier].count;
        // 0 stands for not set yet. The id kept is that of the first event read, which is the
        // lowest only if the events arrive in id order.
        if (entry.firstEventId == 0)
            entry.firstEventId = event.id;
    }

    ProcessActionsCollector& m_lists;
};

// Works on A-Z alone and ignores the locale, so the bytes of multi-byte UTF-8 characters pass
// unchanged.
char lowerAscii(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Each process once per conversion, however many entries name it.
class ProcessResolver
{
public:
    // Keeps a reference to the fetch function, which must outlive the resolver.
    explicit ProcessResolver(const ProcessFetch& fetch) : m_fetch(fetch) {}

    // On failure out is left untouched and nothing is cached, so another call with the same id
    // would fetch again.
    bool resolve(std::int64_t processId, ActivityProcess& out)
    {
        auto found = m_cache.find(processId);
        if (found == m_cache.end())
        {
            Process process;
            if (!m_fetch(&process, processId))
                return false;
            found = m_cache.emplace(processId, std::move(process)).first;
        }
        const Process& process = found->second;
        out.processId = process.processId;
        out.moduleId = process.moduleId;
        out.moduleName = process.moduleName;
        out.modulePath = process.modulePath;
        out.systemProcessId = process.systemProcessId;
        out.integrityLevel = process.integrityLevel;
        out.status = process.status;
        return true;
    }

private:
    const ProcessFetch& m_fetch;
    std::map<std::int64_t, Process> m_cache;
};

// Appends to out without clearing it. When a process cannot be read, the entries added so far stay
// there, the last of them incomplete.
bool convertList(const ProcessActionsCollector::List& list, std::vector<ActivityEntry>& out, ProcessResolver& resolver)
{
    for (const auto& [key, entry] : list)
    {
        ActivityEntry& action = out.emplace_back();
        action.value = key;
        action.firstEventId = entry.firstEventId;
        // In process id order, so that the same events always give the same reply.
        std::map<std::int64_t, const ProcessActionsCollector::ProcessCount*> ordered;
        // Points into the collector's own counts instead of copying them; the list is const here,
        // so the pointers stay valid.
        for (const auto& [processId, counted] : entry.processes)
            ordered.emplace(processId, &counted);
        for (const auto& [processId, counted] : ordered)
        {
            ProcessQuantity& quantity = action.processesAndQuantities.emplace_back();
            quantity.counter = counted->count;
            // The set hands the parameters over sorted, which also keeps the reply stable.
            quantity.parameters.assign(counted->parameters.begin(), counted->parameters.end());
            if (!resolver.resolve(processId, quantity.process))
                return false;
        }
    }
    return true;
}

}  // namespace

// Orders keys by their lower-cased bytes, so "C:\Temp" and "c:\temp" are equivalent and meet in
// one map entry. Comparing as unsigned char makes the order independent of whether char is signed.
bool ProcessActionsCollector::CaseInsensitiveLess::operator()(const std::string& left,
                                                              const std::string& right) const noexcept
{
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(), [](char a, char b) {
        return static_cast<unsigned char>(lowerAscii(a)) < static_cast<unsigned char>(lowerAscii(b));
    });
}

// The visitor lives for one event only; the counts outlast it because it writes straight into this
// collector.
bool ProcessActionsCollector::consume(events::BaseEvent& event)
{
    ActionsVisitor visitor(*this);
    return event.accept(visitor);
}

// One resolver serves all seven lists, so a process that appears in several is fetched once. The
// && chain stops at the first list that fails, leaving the summary partly filled.
bool ProcessActionsCollector::convert(ActivitySummary& summary, const ProcessFetch& fetch) const
{
    ProcessResolver resolver(fetch);
    return convertList(fileModifications, summary.fileModifications, resolver) &&
           convertList(fileReads, summary.fileReads, resolver) &&
           convertList(registryModifications, summary.regKeysModifications, resolver) &&
           convertList(networkConnections, summary.networkConnections, resolver) &&
           convertList(urlConnections, summary.urlConnections, resolver) &&
           convertList(droppedExecutables, summary.droppedExecutables, resolver) &&
           convertList(dnsResolutions, summary.dnsResolutions, resolver);
}

// Reads the events into a fresh collector, counts them if asked and only then converts. Since the
// conversion comes last, a false result may leave count already set and actions partly filled.
bool getActions(StoredEventsAccess& events, ActivitySummary& actions, std::uint64_t* count,
                const EventFilterSet& filters, std::string_view queryHint, const ProcessFetch& fetch)
{
    ProcessActionsCollector collector;
    if (!events.readEventsWithDefaults(collector, nullptr, filters, queryHint))
        return false;
    // A separate call with the same filters and hint, covering every selected event and not just
    // those that entered a list. A null count skips it.
    if (count && !events.getEventsCount(*count, filters, queryHint))
        return false;
    return collector.convert(actions, fetch);
}

}  // namespace da
