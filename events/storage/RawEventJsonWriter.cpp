/*
 * Turns events into lines of JSON, one object per event, with a line break after the closing
 * brace. A visit method opens the object through writeHeader, directly or by way of a helper, adds
 * the members its event type has and closes it with endEvent; visitDefault alone writes nothing.
 * Output goes to the shared m_serializer, where a value belongs to the name written just before
 * it, so the order of calls is the order of members in the line. Process descriptions are built
 * once per unique identifier and kept in m_processes, while compromise, stop and parent data are
 * written anew for each mention.
 */
#include "events/storage/RawEventJsonWriter.h"

#include <array>
#include <ctime>
#include <utility>
#include <variant>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/HexText.h"
#include "common/utils/IpAddress.h"
#include "common/utils/MacAddressText.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "events/model/AlarmEvent.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/BaseFileIoEvent.h"
#include "events/model/BaseUserActivityEvent.h"
#include "events/model/BehavioralEvent.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/CryptoBlockerDetectionAlarmEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/ExploitDetectedAlarmEvent.h"
#include "events/model/FileAttributeEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/FirewallDetectionAlarmEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/MacAddress.h"
#include "events/model/MachineDataEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/MetadataEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/OriginUrlEvent.h"
#include "events/model/OutboundTrafficEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RegistryEvent.h"
#include "events/model/RepunetEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleDescription.h"
#include "events/model/SystemApiCallEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "events/model/USBMountEvent.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "events/model/UserInfo.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserManagementActivityEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "events/model/VolumeShadowCopyDeleteEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WinVirtualDiskMountedEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiPersistenceEvent.h"
#include "events/model/WmiQueryEvent.h"

namespace events
{
namespace
{

// The calendar range the export renders; anything outside it is written as null.
constexpr std::int64_t kLastRenderedSecond = 32'535'215'999;  // 3000-12-31 23:59:59 UTC

// Stands where a process object would be when there is no process. The quotes are part of the
// constant because it goes out through writeRaw.
constexpr std::string_view kNoProcess = "\"Empty process info\"";

// The text is only viewed, so it has to stay alive until the call returns; a temporary string
// built in the argument does.
void writeText(utils::ISerializer& out, std::string_view name, std::u16string_view text)
{
    out.writeName(name);
    out.writeWideString(text);
}

// Text that should already be UTF-8; anything else is repaired so that the line stays valid JSON.
void writeUtf8(utils::ISerializer& out, std::string_view name, std::string_view text)
{
    out.writeName(name);
    // The check comes first so that valid text goes out byte for byte; only broken text takes the
    // detour through UTF-16, where the replacing conversion makes it encodable again.
    if (utils::isValidUtf8(text))
        out.writeString(text);
    else
        out.writeString(utils::toUtf8(utils::toWideReplacing(text)));
}

// Exports what toString gives for the path. Choosing between this and writePathText decides the
// text readers see, so swapping one for the other changes the export format.
void writePath(utils::ISerializer& out, std::string_view name, const PrefixedPath& path)
{
    writeText(out, name, path.toString(false));
}

// Exports the relativePath() part instead of the toString() form that writePath uses. Driver,
// service and BITS paths go this way.
void writePathText(utils::ISerializer& out, std::string_view name, const PrefixedPath& path)
{
    writeText(out, name, path.relativePath());
}

// Writes whole UTC seconds as a quoted timestamp, or a bare null when the time cannot be rendered.
// The name is written here in both cases, so a caller must not write it first.
void writeTime(utils::ISerializer& out, std::string_view name, utils::TimePoint time)
{
    out.writeName(name);
    const std::int64_t ticks = time.time_since_epoch().count();
    // Integer division drops the fraction: 1.9 seconds' worth of ticks gives 1, so times within
    // the same second look equal in the export.
    const std::int64_t seconds = ticks / utils::kTicksPerSecond;
    std::tm calendar{};
    const auto asTime = static_cast<std::time_t>(seconds);
    // The sign is tested on ticks, not on seconds, because division rounds toward zero: a time
    // half a second before the epoch would give second 0 and appear as 1970-01-01T00:00:00Z. The
    // range tests come before gmtime_r, which is then called only for values in range and fills
    // the local calendar instead of a buffer shared between threads.
    if (ticks < 0 || seconds > kLastRenderedSecond || ::gmtime_r(&asTime, &calendar) == nullptr)
    {
        out.writeRaw("null");
        return;
    }
    // The format supplies its own quotes and yields only digits and fixed punctuation, so nothing
    // needs escaping and the raw call is enough. Second 86400 comes out as "1970-01-02T00:00:00Z".
    out.writeRaw(fmt::format("\"{:%Y-%m-%dT%H:%M:%SZ}\"", calendar));
}

void writeUuid(utils::ISerializer& out, std::string_view name, const boost::uuids::uuid& uuid)
{
    out.writeName(name);
    out.writeString(utils::toUuidString(uuid));
}

// JSON booleans are bare words, hence writeRaw; writeString would turn them into quoted text.
void writeBool(utils::ISerializer& out, std::string_view name, bool value)
{
    out.writeName(name);
    out.writeRaw(value ? "true" : "false");
}

// Pairs a name with a number of whatever type the caller passes. Enumerations are cast to a
// fixed-width integer by the callers, so their underlying values are part of the export:
// renumbering such an enumeration changes the output.
template <typename T>
void writeNumber(utils::ISerializer& out, std::string_view name, T value)
{
    out.writeName(name);
    out.writeNumber(value);
}

void writeHashes(utils::ISerializer& out, std::string_view name, const utils::UniqueModuleIdentifier& hashes)
{
    out.writeName(name);
    utils::writeHashes(out, hashes);
}

// Logon ids take the serializer's hexadecimal form, unlike the other numbers, which go through
// writeNumber.
void writeLogonId(utils::ISerializer& out, std::string_view name, std::uint64_t logonId)
{
    out.writeName(name);
    out.writeHexValue(logonId);
}

// Writes an address object that stays empty when there is no address or it cannot be formatted, so
// the member itself is present either way.
void writeEndpoint(utils::ISerializer& out, std::string_view name, const utils::IpAddress& endpoint)
{
    out.writeName(name);
    out.beginObject();
    std::string address;
    // Index 0 of the address variant means no address and skips the formatting. Nothing is written
    // inside the object until formatAddress has succeeded, so a failure cannot leave a family
    // without its address.
    if (endpoint.address.index() != 0 && endpoint.formatAddress(address))
    {
        out.writeName("family");
        // The family follows from the position in the variant: index 1 is IPv4 and a higher one is
        // IPv6. Reordering or adding alternatives there has to be matched here.
        out.writeString(endpoint.address.index() == 1 ? "IPv4" : "IPv6");
        out.writeName("address");
        out.writeString(address);
        // Port 0 counts as not known and is left out, while 443, for example, is written as a
        // number.
        if (endpoint.port != 0)
            writeNumber(out, "port", endpoint.port);
    }
    out.endObject();
}

void writeUser(utils::ISerializer& out, std::string_view name, const UserInfo& user)
{
    out.writeName(name);
    out.beginObject();
    writeText(out, "userName", user.userName);
    writeText(out, "userPrincipalName", user.userPrincipalName);
    writeText(out, "sid", user.sid);
    writeNumber(out, "sidNameUse", static_cast<std::int32_t>(user.sidNameUse));
    out.endObject();
}

// A missing MAC address leaves the member out entirely. The test has to come before writeName,
// since a name without a value would break the JSON.
void writeMac(utils::ISerializer& out, std::string_view name, const std::optional<MacAddress>& mac)
{
    if (!mac)
        return;
    out.writeName(name);
    out.writeString(utils::formatMacAddress(*mac));
}

// Writes the value as an object whose members depend on the type held: an empty variant gives just
// "value", the others give "valueSize", "type" and "value".
void writeRegistryValue(utils::ISerializer& out, const RegistryValue& value)
{
    out.writeName("registryValue");
    out.beginObject();
    // The visitor is compiled once for each alternative, so the branches must be if constexpr:
    // with a plain if, the text branch would also have to compile for a number. The return in the
    // empty case leaves only the lambda, and the closing endObject below still runs.
    std::visit(
        [&](const auto& data) {
            using Data = std::decay_t<decltype(data)>;
            if constexpr (std::is_same_v<Data, std::monostate>)
            {
                // The word in quotes, as readers of the export have always found it.
                out.writeName("value");
                out.writeString("null");
                return;
            }
            else
            {
                // The size comes from the event's own field, not from the length of the data at
                // hand, so the two need not agree.
                writeNumber(out, "valueSize", value.valueSize);
                out.writeName("type");
                if constexpr (std::is_same_v<Data, std::u16string>)
                {
                    out.writeString("string");
                    writeText(out, "value", data);
                }
                else if constexpr (std::is_same_v<Data, std::int64_t>)
                {
                    out.writeString("numeric");
                    writeNumber(out, "value", data);
                }
                else
                {
                    // This branch takes whatever alternative is left and relies on data() and
                    // size(). A new type added to the variant lands here and is labelled binary
                    // unless it gets a branch of its own.
                    out.writeString("binary");
                    out.writeName("value");
                    out.writeString(utils::toHexString(data.data(), data.size(), false));
                }
            }
        },
        value.value);
    out.endObject();
}

// Writes the task under "action". What follows the three common members depends on the kind of
// action: a program to run gives module, argument and directory, while a COM handler gives a
// nested "action" member with its class id.
void writeScheduledTaskAction(utils::ISerializer& out, const WinScheduledTaskEvent& event)
{
    out.writeName("action");
    out.beginObject();
    writeText(out, "taskLocation", event.taskLocation);
    writeText(out, "taskName", event.taskName);
    writeBool(out, "enabled", event.enabled);
    if (const auto* details = std::get_if<ScheduledTaskDetails>(&event.action))
    {
        writePath(out, "modulePath", details->modulePath.path);
        // Of the module's identity only the SHA-1 is exported here. Without one the member is left
        // out, not written as null.
        if (details->moduleHash.sha1)
        {
            out.writeName("moduleHash");
            out.writeSha1(*details->moduleHash.sha1);
        }
        // The argument is held as narrow text, unlike the wide strings around it, so it goes
        // through the check that repairs invalid UTF-8.
        writeUtf8(out, "argument", details->argument);
        writePath(out, "workingDir", details->workingDir.path);
    }
    else
    {
        // An action holding neither alternative is written as the nil class id rather than thrown on.
        boost::uuids::uuid uuid{};
        // The uuid starts out zeroed and is overwritten only if a class id is held. The copy has
        // no bound of its own, so the class id must not be longer than the uuid's 16 bytes.
        if (const auto* classId = std::get_if<ComHandlerClassId>(&event.action))
            std::copy(classId->begin(), classId->end(), uuid.begin());
        writeUuid(out, "action", uuid);
    }
    out.endObject();
}

// Adds its members to the object the caller has open; writeAlarmHeader has to come before it and
// endEvent after it.
void writeMalwareDetails(utils::ISerializer& out, const MalwareAlarmEvent& event)
{
    writeNumber(out, "detectionTriggerPoint", static_cast<std::int32_t>(event.detectionTriggerPoint));
    writeNumber(out, "scannerAction", static_cast<std::int32_t>(event.scannerAction));
    writeBool(out, "deferred", event.deferred);
    writeNumber(out, "malwareType", static_cast<std::int32_t>(event.malwareType));
    writeText(out, "malwareName", event.malwareName);
    writePath(out, "malwarePath", event.malwarePath.path);
    const std::string_view source = MalwareAlarmEvent::pathSourceName(event.pathSourceField);
    // A source without a name is left out, so the presence of this member tells readers that the
    // source was recognised.
    if (!source.empty())
    {
        out.writeName("pathSourceField");
        out.writeString(source);
    }
    writeNumber(out, "scannerId", event.scannerId);
    writeHashes(out, "malwareHash", event.malwareHash);
    writeText(out, "URI", event.uri);
}

// Mixes two ways of showing missing data: threatName and the MAC members vanish when unset, while
// source and destination remain as empty objects.
void writeFirewallDetails(utils::ISerializer& out, const FirewallDetectionAlarmEvent& event)
{
    writeNumber(out, "eventID", event.eventID);
    writeNumber(out, "protocol", event.protocol);
    writeNumber(out, "flags", event.flags);
    if (event.threatName)
        writeText(out, "threatName", *event.threatName);
    writeEndpoint(out, "source", event.source);
    writeMac(out, "sourceMAC", event.sourceMAC);
    writeEndpoint(out, "destination", event.destination);
    writeMac(out, "destinationMAC", event.destinationMAC);
    writeMac(out, "ARPDetectionMAC", event.ARPDetectionMAC);
}

// Keeps the same five members whatever is known, with null for a missing value, so readers can
// tell unknown from zero: a reputation of 0 is written as 0, an unset one as null.
void writeCloudData(utils::ISerializer& out, const cloudutils::CloudData& data)
{
    out.writeName("cloudData");
    out.beginObject();
    // Writes the name before testing the value, so each call gives a complete pair. The auto
    // parameter lets one lambda serve optionals of different number types.
    auto optionalNumber = [&](std::string_view name, const auto& value) {
        out.writeName(name);
        if (value)
            out.writeNumber(*value);
        else
            out.writeRaw("null");
    };
    optionalNumber("age", data.age);
    optionalNumber("reputation", data.reputation);
    // Written out by hand because the status has to be cast to an integer before the serializer
    // gets it, which the lambda does not do.
    out.writeName("status");
    if (data.status)
        out.writeNumber(static_cast<std::int32_t>(*data.status));
    else
        out.writeRaw("null");
    optionalNumber("volume", data.volume);
    // writeTime writes the name itself, so the name is written here only in the else branch;
    // moving it above the test would write it twice. A set time outside the rendered range also
    // ends up as null.
    if (data.absoluteAgeTimestamp)
        writeTime(out, "absoluteAgeTimestamp", *data.absoluteAgeTimestamp);
    else
    {
        out.writeName("absoluteAgeTimestamp");
        out.writeRaw("null");
    }
    out.endObject();
}

// Adds its members straight to the event object, not to a nested one. Hardware ids and the
// Bluetooth id appear only when known, while the interfaces array is written even when empty.
void writeHardwareInfo(utils::ISerializer& out, const PnPDeviceInfo& device)
{
    if (device.hardwareInfo)
    {
        out.writeName("hardwareInfo");
        out.beginObject();
        writeNumber(out, "vendorId", device.hardwareInfo->vendorId);
        writeNumber(out, "productId", device.hardwareInfo->productId);
        out.endObject();
    }
    if (device.bluetoothId)
        writeText(out, "bluetoothId", *device.bluetoothId);
    out.writeName("interfaces");
    out.beginArray();
    for (const PnPDeviceInterface& deviceInterface : device.interfaces)
    {
        // Array elements have no name to set them apart, so each has to be announced with
        // nextElement before its object is opened; this is what separates one interface from the
        // next.
        out.nextElement();
        out.beginObject();
        writeText(out, "name", deviceInterface.name);
        writeText(out, "path", deviceInterface.path);
        out.endObject();
    }
    out.endArray();
}

void writeTypeName(utils::ISerializer& out, std::string_view name)
{
    out.writeName("eventType");
    out.writeString(name);
}

}  // namespace

// Folds the eight bytes of the id into a 64-bit FNV-1a hash, lowest byte first, so the result does
// not depend on the byte order of the machine.
std::size_t RawEventJsonWriter::ProcessIdHash::operator()(std::int64_t id) const noexcept
{
    std::uint64_t hash = 14695981039346656037ull;
    // The unsigned copy makes the shifts below bring in zeros, also for negative ids.
    auto bits = static_cast<std::uint64_t>(id);
    for (int i = 0; i < 8; ++i)
    {
        // FNV-1a mixes the byte in before multiplying; the other order would be a different hash.
        // For id 0x0102 the loop takes 0x02, then 0x01, then six zero bytes, and those zeros still
        // cost a multiplication and change the result.
        hash ^= bits & 0xFF;
        hash *= 1099511628211ull;
        bits >>= 8;
    }
    return static_cast<std::size_t>(hash);
}

// The computer name is converted to UTF-8 once here because it is repeated in every header. The
// process table starts with room for at least 8 buckets.
RawEventJsonWriter::RawEventJsonWriter(utils::MachineKey computer)
    : m_serializer(true), m_computerName(utils::toUtf8(computer.name)), m_computerUuid(computer.uuid), m_processes(8)
{
    // Allows one entry per bucket on average before the table grows and rehashes.
    m_processes.max_load_factor(1.0F);
}

// Opens the event object and writes the members common to all events, then leaves the object open.
// The caller adds its own members and must finish with endEvent, or the next event would end up
// inside this one.
void RawEventJsonWriter::writeHeader(const BaseEvent& event, std::string_view eventName)
{
    m_serializer.beginObject();
    writeTime(m_serializer, "timestamp", event.timestamp);
    m_serializer.writeName("eventName");
    m_serializer.writeString(eventName);
    m_serializer.writeName("computer");
    m_serializer.beginObject();
    m_serializer.writeName("name");
    m_serializer.writeString(m_computerName);
    writeUuid(m_serializer, "uuid", m_computerUuid);
    m_serializer.endObject();
    m_serializer.writeName("processInfo");
    // The process is written with its parent, one level up. An event without a process still gets
    // this member, holding the placeholder text.
    writeProcess(event.process, true);
}

// Extends the common header with the account acted on and the account that did it, in two parallel
// groups of four members. The object stays open for the caller.
void RawEventJsonWriter::writeUserActivityHeader(const BaseUserActivityEvent& event, std::string_view eventName)
{
    writeHeader(event, eventName);
    writeTypeName(m_serializer, BaseUserActivityEvent::activityTypeName(event.type));
    writeText(m_serializer, "userName", event.userName);
    writeText(m_serializer, "userPrincipalName", event.userPrincipalName);
    writeText(m_serializer, "userSID", event.userSID);
    writeNumber(m_serializer, "userSIDNameUse", static_cast<std::int32_t>(event.userSIDNameUse));
    writeText(m_serializer, "doneByUserName", event.doneByUserName);
    writeText(m_serializer, "doneByUserPrincipalName", event.doneByUserPrincipalName);
    writeText(m_serializer, "doneByUserSID", event.doneByUserSID);
    writeNumber(m_serializer, "doneByUserSIDNameUse", static_cast<std::int32_t>(event.doneByUserSIDNameUse));
}

// Closes the object opened by writeHeader and ends the line. The line break is what separates
// events: there is no enclosing array and no comma between them.
void RawEventJsonWriter::endEvent()
{
    m_serializer.endObject();
    m_serializer.writeRaw("\r\n");
}

// Builds the part of a process description that is cached: a run of members without the
// surrounding braces. The text is reused for later mentions of the process, so a value that can
// change during its life belongs in writeProcess instead.
std::string RawEventJsonWriter::describeProcess(const ProcessInfo& process) const
{
    // A serializer of its own is needed because m_serializer is in the middle of an event at this
    // point, with a name written and its value pending.
    utils::JsonSerializer out(true);
    out.beginObject();
    writeText(out, "imageName", process.imagePath.fileName());
    writeNumber(out, "pid", process.pid);
    writeBool(out, "systemProcess", process.isSystem);
    writePath(out, "imagePath", process.imagePath);
    writeText(out, "commandLine", process.commandLine);
    writeHashes(out, "exeHash", process.imageIdentity);
    writeText(out, "sid", process.owner.sid);
    writeText(out, "username", process.owner.userName);
    writeText(out, "userPrincipalName", process.owner.userPrincipalName);
    writeNumber(out, "sidNameUse", static_cast<std::int32_t>(process.owner.sidNameUse));
    writeTime(out, "startTime", process.startTime);
    writePath(out, "currentDirPath", process.workingDirectory);
    // Integrity level and logon id are left out when unknown. They may be skipped freely because
    // unconditional members stand before them, so the text still begins with "imageName".
    if (process.integrityLevel)
        writeNumber(out, "integrityLevel", *process.integrityLevel);
    writePath(out, "lnkPath", process.shortcutPath);
    if (process.logonId)
        writeLogonId(out, "logonId", *process.logonId);
    // The object is deliberately not ended, so the text has an opening brace and no closing one.
    // After the erase, a text starting {"imageName": starts "imageName": and can be placed inside
    // an object opened elsewhere.
    std::string text = out.takeText();
    text.erase(0, 1);  // the opening brace: the caller opens the object itself
    return text;
}

// Writes a process as the value of the name just written: the cached members first, then the state
// read from the process at this moment. A null process gives the placeholder text instead of an
// object.
void RawEventJsonWriter::writeProcess(const ProcessInfoPtr& process, bool withParent)
{
    if (!process)
    {
        m_serializer.writeRaw(kNoProcess);
        return;
    }
    // Looking up first means describeProcess runs only for an identifier not met before; a bare
    // emplace would build the text each time. Two processes with the same identifier would share
    // the first one's description, so identifiers have to be unique.
    auto found = m_processes.find(process->uniqueIdentifier);
    if (found == m_processes.end())
        found = m_processes.emplace(process->uniqueIdentifier, CachedProcess{process, describeProcess(*process)}).first;
    m_serializer.beginObject();
    // The cached members begin with "imageName": the object is no longer empty, so the next member
    // takes its comma.
    m_serializer.nextElement();
    m_serializer.writeRaw(found->second.members);
    // Kept out of the cached text so that a process marked as compromised after its first event
    // shows the new state in later ones.
    writeBool(m_serializer, "isCompromised", process->compromised);
    // Also read anew each time: a process has no stop members until its stop is recorded, even if
    // its description was cached long before.
    if (process->stop)
    {
        writeTime(m_serializer, "stopTime", process->stop->time);
        writeBool(m_serializer, "realStop", process->stop->realStop);
    }
    if (withParent && process->parent)
    {
        m_serializer.writeName("parentProcess");
        // Passing false ends the recursion after one level, so a grandparent is not written and a
        // long chain cannot swell the line. The call may insert into m_processes and rehash it,
        // which would invalidate the iterator found, so found must not be used after this point.
        writeProcess(process->parent, false);
    }
    m_serializer.endObject();
}

// For processes other than the acting one, such as a target or a client. These too come with their
// parent, and a null one is written as the placeholder text.
void RawEventJsonWriter::writeProcessMember(std::string_view name, const ProcessInfoPtr& process)
{
    m_serializer.writeName(name);
    writeProcess(process, true);
}

// For events that carry nothing beyond the common header in the export.
void RawEventJsonWriter::writeBareEvent(const BaseEvent& event, std::string_view eventName)
{
    writeHeader(event, eventName);
    endEvent();
}

void RawEventJsonWriter::writeTypedEvent(const BaseEvent& event, std::string_view eventName, std::string_view typeName)
{
    writeHeader(event, eventName);
    writeTypeName(m_serializer, typeName);
    endEvent();
}

// Shared by the create, info and read/write events, which differ only in the event name. Renames
// do not use it, since they have two paths.
void RawEventJsonWriter::writeFileIo(const BaseFileIoEvent& event, std::string_view eventName)
{
    writeHeader(event, eventName);
    writeTypeName(m_serializer, BaseFileIoEvent::typeName(event.type));
    writePath(m_serializer, "targetFilePath", event.targetFile.path);
    endEvent();
}

// Adds type, severity and alarm id to the common header and leaves the object open. Rule alarms do
// not go through here and so lack these three members.
void RawEventJsonWriter::writeAlarmHeader(const AlarmEvent& event, std::string_view eventName)
{
    writeHeader(event, eventName);
    writeTypeName(m_serializer, alarmTypeName(event.alarmType));
    writeNumber(m_serializer, "severityScore", event.severityScore);
    writeUuid(m_serializer, "uuid", event.alarmUuid);
}

// Kept apart from writeLogonIds so that the remote logon event can place its host name and address
// between the two without changing the order of members.
void RawEventJsonWriter::writeLogonDetails(const UserLogonActivityEvent& event)
{
    writeNumber(m_serializer, "logonType", static_cast<std::int32_t>(event.logonType));
    writeText(m_serializer, "authenticationPackageName", event.authenticationPackageName);
    writeText(m_serializer, "logonProcessName", event.logonProcessName);
    if (event.elevatedToken)
        writeBool(m_serializer, "elevatedToken", *event.elevatedToken);
}

// Either id may be missing on its own, and a missing one is left out.
void RawEventJsonWriter::writeLogonIds(const UserLogonActivityEvent& event)
{
    if (event.logonId)
        writeLogonId(m_serializer, "logonId", *event.logonId);
    if (event.linkedLogonId)
        writeLogonId(m_serializer, "linkedLogonId", *event.linkedLogonId);
}

// An event handled here leaves no trace in the output, not even a header. It returns true as the
// other visitors do, so the result does not tell whether a line was written.
bool RawEventJsonWriter::visitDefault(const BaseEvent* /*event*/)
{
    return true;
}

bool RawEventJsonWriter::visitProcessEvent(const ProcessEvent* event)
{
    writeTypedEvent(*event, "ProcessEvent", ProcessEvent::typeName(event->type));
    return true;
}

bool RawEventJsonWriter::visitOpenProcessEvent(const OpenProcessEvent* event)
{
    // The exported name lacks the "Event" ending of the class. Readers see this literal, so it
    // should not be brought into line with the class name.
    writeHeader(*event, "OpenProcess");
    writeProcessMember("targetProcess", event->targetProcess);
    writeNumber(m_serializer, "accessRights", event->accessRights);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitRegistryEvent(const RegistryEvent* event)
{
    writeHeader(*event, "RegistryEvent");
    writeTypeName(m_serializer, RegistryEvent::typeName(event->type));
    writePath(m_serializer, "registryKey", event->registryKey.path);
    // No value at all leaves "registryValue" out, which differs from a value that is present but
    // holds no data: that one is written as an object.
    if (event->registryValue)
        writeRegistryValue(m_serializer, *event->registryValue);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitFileIoCreateEvent(const FileIoCreateEvent* event)
{
    writeFileIo(*event, "FileIoCreateEvent");
    return true;
}

bool RawEventJsonWriter::visitFileIoInfoEvent(const FileIoInfoEvent* event)
{
    writeFileIo(*event, "FileIoInfoEvent");
    return true;
}

bool RawEventJsonWriter::visitFileRenameEvent(const FileRenameEvent* event)
{
    writeHeader(*event, "FileRenameEvent");
    writeTypeName(m_serializer, BaseFileIoEvent::typeName(event->type));
    // In a rename targetFile is the old path and is exported as "originFileName"; newFile becomes
    // "targetFileName". The member names here run against the field name, so they are easy to swap
    // by mistake.
    writePath(m_serializer, "originFileName", event->targetFile.path);
    writePath(m_serializer, "targetFileName", event->newFile.path);
    writeHashes(m_serializer, "fileHash", event->fileHash);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitFileIoReadWriteEvent(const FileIoReadWriteEvent* event)
{
    writeFileIo(*event, "FileIoReadWriteEvent");
    return true;
}

bool RawEventJsonWriter::visitTcpIpEvent(const TcpIpEvent* event)
{
    writeHeader(*event, "TcpIpEvent");
    writeTypeName(m_serializer, TcpIpEvent::typeName(event->type));
    writeEndpoint(m_serializer, "address", event->address);
    writeText(m_serializer, "hostName", event->hostName);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitTcpIpProtocolIdentifiedEvent(const TcpIpProtocolIdentifiedEvent* event)
{
    writeHeader(*event, "TcpIpProtocolIdentifiedEvent");
    writeText(m_serializer, "protocol", event->protocol);
    m_serializer.writeName("direction");
    // The first test asks whether a direction is known, not what it is, and guards the dereference
    // in the second. A known false therefore passes the first test and gives "outbound".
    m_serializer.writeString(!event->inbound ? "" : *event->inbound ? "inbound" : "outbound");
    writeEndpoint(m_serializer, "address", event->address);
    writeText(m_serializer, "hostName", event->hostName);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitHttpEvent(const HttpEvent* event)
{
    writeHeader(*event, "HttpEvent");
    writeTypeName(m_serializer, HttpEvent::protocolName(event->protocol));
    writeEndpoint(m_serializer, "address", event->address);
    writeText(m_serializer, "url", event->url);
    writeNumber(m_serializer, "status", event->status);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitOutboundTrafficEvent(const OutboundTrafficEvent* event)
{
    writeHeader(*event, "OutboundTrafficEvent");
    writeNumber(m_serializer, "dataSize", event->dataSize);
    writeNumber(m_serializer, "duration", event->duration);
    writeNumber(m_serializer, "sentBytes", event->sentBytes);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitMetadataEvent(const MetadataEvent* event)
{
    writeBareEvent(*event, "MetadataEvent");
    return true;
}

bool RawEventJsonWriter::visitRepunetEvent(const RepunetEvent* event)
{
    writeBareEvent(*event, "RepunetEvent");
    return true;
}

// Uses the plain header, not writeAlarmHeader. Signer and cloud data appear only when set.
bool RawEventJsonWriter::visitRuleActivatedAlarmEvent(const RuleActivatedAlarmEvent* event)
{
    writeHeader(*event, "RuleActivatedAlarmEvent");
    // The description may be null. Name, guid and category are then written as empty text, a nil
    // uuid and empty text, so these three members are present in each rule alarm.
    const rules::RuleDescription* rule = event->description.get();
    // Both arms are views, which gives the conditional one type and spares a copy of the name. The
    // rule is held by the event, so the view outlives the call.
    writeText(m_serializer, "ruleName", rule != nullptr ? std::u16string_view(rule->name) : std::u16string_view());
    writeUuid(m_serializer, "ruleGuid", rule != nullptr ? rule->ruleGuid : boost::uuids::uuid{});
    writeText(m_serializer, "category", rule != nullptr ? std::u16string_view(rule->category) : std::u16string_view());
    if (event->processSignType)
        writeNumber(m_serializer, "processSignType", static_cast<std::int32_t>(*event->processSignType));
    if (event->processSignerName)
        writeText(m_serializer, "processSignerName", *event->processSignerName);
    if (event->cloudData)
        writeCloudData(m_serializer, *event->cloudData);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitMalwareAlarmEvent(const MalwareAlarmEvent* event)
{
    writeAlarmHeader(*event, "MalwareAlarmEvent");
    writeMalwareDetails(m_serializer, *event);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitExploitDetectedAlarmEvent(const ExploitDetectedAlarmEvent* event)
{
    writeAlarmHeader(*event, "ExploitDetectedAlarmEvent");
    // The target comes in addition to the header's "processInfo", which describes the process the
    // event itself belongs to.
    writeProcessMember("targetProcess", event->targetProcess);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitFirewallDetectionAlarmEvent(const FirewallDetectionAlarmEvent* event)
{
    writeAlarmHeader(*event, "FirewallDetectionAlarmEvent");
    writeFirewallDetails(m_serializer, *event);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitBlockedAddressAlarmEvent(const BlockedAddressAlarmEvent* event)
{
    writeAlarmHeader(*event, "BlockedAddressAlarmEvent");
    writeEndpoint(m_serializer, "address", event->address);
    writeText(m_serializer, "URL", event->URL);
    writeNumber(m_serializer, "status", event->status);
    writeText(m_serializer, "referrer", event->referrer);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitCryptoBlockerDetectionAlarmEvent(const CryptoBlockerDetectionAlarmEvent* event)
{
    writeAlarmHeader(*event, "CryptoBlockerDetectionAlarmEvent");
    writeProcessMember("victimProcess", event->victimProcess);
    writeText(m_serializer, "threatName", event->threatName);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitMachineDataEvent(const MachineDataEvent* event)
{
    writeBareEvent(*event, "MachineDataEvent");
    return true;
}

bool RawEventJsonWriter::visitDllLoadEvent(const DllLoadEvent* event)
{
    writeHeader(*event, "DllLoadEvent");
    writeTypeName(m_serializer, DllLoadEvent::typeName(event->type));
    writePath(m_serializer, "dllPath", event->dllPath.path);
    writeHashes(m_serializer, "dllHash", event->dllHash);
    writeBool(m_serializer, "fakeHash", event->fakeHash);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitOriginUrlEvent(const OriginUrlEvent* event)
{
    writeHeader(*event, "OriginUrlEvent");
    writeHashes(m_serializer, "executableHash", event->executableHash);
    writeText(m_serializer, "URL", event->url);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitModuleDropEvent(const ModuleDropEvent* event)
{
    writeHeader(*event, "ModuleDropEvent");
    writeHashes(m_serializer, "targetHash", event->targetHash);
    writePath(m_serializer, "targetPath", event->targetPath.path);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitDnsResolveEvent(const DnsResolveEvent* event)
{
    writeHeader(*event, "DnsResolveEvent");
    writeText(m_serializer, "query", event->query);
    writeNumber(m_serializer, "replyCode", event->replyCode);
    // A query without replies has no "replies" member, so a failed lookup is to be read from the
    // reply code.
    if (!event->replies.empty())
        writeText(m_serializer, "replies", event->repliesText(true));
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitUserManagementActivityEvent(const UserManagementActivityEvent* event)
{
    writeUserActivityHeader(*event, "UserManagementActivityEvent");
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitUserLogonActivityEvent(const UserLogonActivityEvent* event)
{
    writeUserActivityHeader(*event, "UserLogonActivityEvent");
    writeLogonDetails(*event);
    writeLogonIds(*event);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitUserRemoteLogonActivityEvent(const UserRemoteLogonActivityEvent* event)
{
    // Follows the plain logon layout, with host name and address inserted before the logon ids
    // when they are known.
    writeUserActivityHeader(*event, "UserRemoteLogonActivityEvent");
    writeLogonDetails(*event);
    if (event->hostname)
        writeText(m_serializer, "hostname", *event->hostname);
    if (event->address)
        writeEndpoint(m_serializer, "address", *event->address);
    writeLogonIds(*event);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitUserInGroupManagementActivityEvent(const UserInGroupManagementActivityEvent* event)
{
    writeUserActivityHeader(*event, "UserInGroupManagementActivityEvent");
    writeText(m_serializer, "groupName", event->groupName);
    writeText(m_serializer, "groupSID", event->groupSID);
    writeNumber(m_serializer, "groupSIDNameUse", static_cast<std::int32_t>(event->groupSIDNameUse));
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitAmsiTriggerEvent(const AmsiTriggerEvent* event)
{
    writeHeader(*event, "AmsiTriggerEvent");
    writeText(m_serializer, "ScriptContent", event->scriptContent.text());
    writeText(m_serializer, "ScriptName", event->scriptName);
    writeText(m_serializer, "ScriptApplication", event->scriptApplication);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitWmiPersistenceEvent(const WmiPersistenceEvent* event)
{
    writeHeader(*event, "WmiPersistenceEvent");
    // An unknown user is left out, in contrast to the BITS job owner, which is written without a
    // test.
    if (event->triggeringUser)
        writeUser(m_serializer, "triggeringUser", *event->triggeringUser);
    writeText(m_serializer, "filterName", event->filterName);
    writeText(m_serializer, "filterQuery", event->filterQuery);
    writeText(m_serializer, "consumerName", event->consumerName);
    writeText(m_serializer, "handler", event->handler);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitWmiExecutionEvent(const WmiExecutionEvent* event)
{
    writeHeader(*event, "WmiExecutionEvent");
    writeText(m_serializer, "className", event->className);
    writeText(m_serializer, "methodName", event->methodName);
    writeText(m_serializer, "commandLine", event->commandLine);
    writeBool(m_serializer, "local", event->local);
    writeText(m_serializer, "clientMachineFQDN", event->clientMachineFQDN);
    // Client and target are written one after the other. If both are the same process, the second
    // is served from the cached description but still appears in full.
    writeProcessMember("clientProcess", event->clientProcess);
    writeProcessMember("targetProcess", event->targetProcess);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitWmiQueryEvent(const WmiQueryEvent* event)
{
    writeHeader(*event, "WmiQueryEvent");
    writeText(m_serializer, "query", event->query);
    writeBool(m_serializer, "local", event->local);
    writeText(m_serializer, "clientMachineFQDN", event->clientMachineFQDN);
    writeProcessMember("clientProcess", event->clientProcess);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitCodeInjectionEvent(const CodeInjectionEvent* event)
{
    writeHeader(*event, "CodeInjectionEvent");
    writeProcessMember("targetProcess", event->targetProcess);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitDriverEvent(const DriverEvent* event)
{
    writeHeader(*event, "DriverEvent");
    writeTypeName(m_serializer, DriverEvent::typeName(event->type));
    // Written through relativePath(), while the DLL event uses the toString() form, so the two
    // path members are not directly comparable as text.
    writePathText(m_serializer, "driverPath", event->driverPath.path);
    writeHashes(m_serializer, "moduleHash", event->moduleHash);
    writeBool(m_serializer, "fakeHash", event->fakeHash);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitFileAttributeEvent(const FileAttributeEvent* event)
{
    writeHeader(*event, "FileAttributeEvent");
    writePath(m_serializer, "targetFilePath", event->targetFile.path);
    writeNumber(m_serializer, "mode", event->mode);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitSystemApiCallEvent(const SystemApiCallEvent* event)
{
    writeTypedEvent(*event, "SystemApiCallEvent", SystemApiCallEvent::typeName(event->type));
    return true;
}

bool RawEventJsonWriter::visitBehavioralEvent(const BehavioralEvent* event)
{
    // The exported event name differs from the class name; the kind of behaviour goes into
    // "eventType".
    writeTypedEvent(*event, "MultipleFilesChanged", BehavioralEvent::behaviorTypeName(event->behaviorType));
    return true;
}

bool RawEventJsonWriter::visitWinServicesActivityEvent(const WinServicesActivityEvent* event)
{
    writeHeader(*event, "WinServicesActivityEvent");
    writeText(m_serializer, "serviceName", event->serviceName);
    // Service type and load type are exported as unsigned numbers, where the other enumerations
    // here are cast to signed ones.
    writeNumber(m_serializer, "serviceType", static_cast<std::uint32_t>(event->serviceType));
    writeNumber(m_serializer, "serviceLoadType", static_cast<std::uint32_t>(event->serviceLoadType));
    writePathText(m_serializer, "modulePath", event->modulePath.path);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitWinScheduledTaskEvent(const WinScheduledTaskEvent* event)
{
    writeHeader(*event, "WinScheduledTaskEvent");
    // The task's own members go into a nested "action" object, not beside the header members.
    writeScheduledTaskAction(m_serializer, *event);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitWinVirtualDiskMountedEvent(const WinVirtualDiskMountedEvent* event)
{
    writeHeader(*event, "WinVirtualDiskMounted");
    writePath(m_serializer, "vhdFile", event->vhdFile.path);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitBitsJobAddFileEvent(const BitsJobAddFileEvent* event)
{
    writeHeader(*event, "BitsJobAddFileEvent");
    writeUser(m_serializer, "jobOwner", event->jobOwner);
    writeText(m_serializer, "jobTitle", event->jobTitle);
    writeNumber(m_serializer, "fileCount", event->fileCount);
    // Both names are written through relativePath(), the remote one included, so neither carries
    // what toString() might add.
    writePathText(m_serializer, "localName", event->localName.path);
    writePathText(m_serializer, "remoteName", event->remoteName.path);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitVolumeShadowCopyDeleteEvent(const VolumeShadowCopyDeleteEvent* event)
{
    writeHeader(*event, "VolumeShadowCopyDeleteEvent");
    writeUuid(m_serializer, "shadowId", event->shadowId);
    writeText(m_serializer, "snapshotDeviceObject", event->snapshotDeviceObject);
    writeText(m_serializer, "originalVolumeName", event->originalVolumeName);
    writeText(m_serializer, "originatingMachine", event->originatingMachine);
    writeText(m_serializer, "serviceMachine", event->serviceMachine);
    writeText(m_serializer, "providerName", event->providerName);
    endEvent();
    return true;
}

bool RawEventJsonWriter::visitUSBMountEvent(const USBMountEvent* event)
{
    writeHeader(*event, "USBMountEvent");
    writeTypeName(m_serializer, USBMountEvent::typeName(event->type));
    writeText(m_serializer, "deviceName", event->device.deviceName);
    writeText(m_serializer, "className", event->device.className);
    // Comes last because it writes directly into the event object: vendor and product ids, if
    // known, then the Bluetooth id and the interfaces follow the device name and class.
    writeHardwareInfo(m_serializer, event->device);
    endEvent();
    return true;
}

}  // namespace events
