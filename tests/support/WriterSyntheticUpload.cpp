/*
 * Builds synthetic events for tests of the code that stores uploads: one upload with a wide range
 * of event kinds, together with the cut forms expected of its over-long texts, and a stream of a
 * given length that repeats a fixed mix of kinds. Digests, uuids and many names are derived from
 * the caller's salt, so the same arguments give the same events. A Builder carries the salt, the
 * clock and the growing upload. The long texts are made before the processes, which use them, and
 * the stored forms of the file name and directory are taken later from the paths of the file
 * events.
 */
#include "support/WriterSyntheticUpload.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/IpAddress.h"
#include "db/access/ModuleMetadata.h"
#include "events/model/ActionTakenEvent.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/AttachAlarmsToIncidentEvent.h"
#include "events/model/BehavioralEvent.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/BlockModuleEvent.h"
#include "events/model/BlockProcessExecutableEvent.h"
#include "events/model/BlockProcessSuspiciousModulesEvent.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/CloudData.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/CryptoBlockerDetectionAlarmEvent.h"
#include "events/model/DiagnosticEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DnsReply.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/DropEvent.h"
#include "events/model/DropProcessEvent.h"
#include "events/model/ExclusionFalseNegativeEvent.h"
#include "events/model/ExploitDetectedAlarmEvent.h"
#include "events/model/FileAttributeEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/FileTarget.h"
#include "events/model/FirewallDetectionAlarmEvent.h"
#include "events/model/HideCommandLineEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/IsolationByRuleEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/LogOutEvent.h"
#include "events/model/MachineDataEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/MarkAsCompromisedEvent.h"
#include "events/model/MarkAsResolvedEvent.h"
#include "events/model/MetadataEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/OriginUrlEvent.h"
#include "events/model/OutboundTrafficEvent.h"
#include "events/model/PrefixedPath.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RebootEvent.h"
#include "events/model/ReferencedModuleEvent.h"
#include "events/model/RegistryEvent.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/RepunetEvent.h"
#include "events/model/RiskScoreIncreasedEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleHitCount.h"
#include "events/model/RuleMarkedSuspiciousModuleEvent.h"
#include "events/model/RuleMatchedSequenceStepEvent.h"
#include "events/model/RuleMatchedThresholdHitEvent.h"
#include "events/model/ScriptExecutedEvent.h"
#include "events/model/ShutdownEvent.h"
#include "events/model/StoreEvent.h"
#include "events/model/SubmitToSandvaultEvent.h"
#include "events/model/SystemApiCallEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "events/model/TriggeredRule.h"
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

namespace vqtest::writer_synthetic_upload_detail
{

using events::FileTarget;
using events::PrefixedPath;
using events::ProcessInfo;
using events::ProcessInfoPtr;
using utils::UniqueModuleIdentifier;

// 2026-12-17 10:00:00 UTC.
constexpr std::int64_t kFirstSecond = 1797465600LL + 36000;
// A tick is 100 ns, so the first second, 1,797,501,600, becomes 17,975,016,000,000,000 ticks.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
// A character outside the basic plane: two UTF-16 units.
constexpr char16_t kHighSurrogate = 0xD83D;
// The two units together encode U+1F600. Either half alone is invalid UTF-16, which is why a cut
// may not fall between them.
constexpr char16_t kLowSurrogate = 0xDE00;

// Widens byte by byte without decoding, so the text must be plain ASCII; a UTF-8 sequence would
// become one unit for each of its bytes.
std::u16string wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// A text of exactly `units` UTF-16 units starting with the marker, with a surrogate pair whose high half
// sits at unit `pairAt`, followed by a tail.
std::u16string withPairAt(const std::u16string& marker, char16_t filler, std::size_t pairAt, const std::u16string& tail)
{
    // The resize pads the marker with the filler up to the pair, or shortens a marker that is
    // longer than `pairAt`. The result has pairAt + 2 + tail.size() units: a pair at 259 with the
    // tail "tail.exe" gives 269.
    std::u16string text = marker;
    text.resize(pairAt, filler);
    text += kHighSurrogate;
    text += kLowSurrogate;
    text += tail;
    return text;
}

// The cut the writer makes: width units, one less when unit width - 1 is the high half of a pair.
std::u16string cut(const std::u16string& text, std::size_t width)
{
    // A text that fits is returned whole, even when it ends in a pair. For a longer one the width
    // must be at least 1, as the unit just before the cut is read.
    if (text.size() <= width)
        return text;
    std::size_t length = width;
    // Only a high half in the last kept place needs the step back; a low half there still has its
    // partner before it. With the pair at units 3 and 4 of a longer text, a width of 4 keeps 3
    // units and a width of 5 keeps 5.
    if (text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
        --length;
    return text.substr(0, length);
}

// Digests that differ by the salt and the module number n.
UniqueModuleIdentifier moduleIdentity(const std::string& salt, std::uint8_t n)
{
    // These are no hashes of any content, only recognisable bytes: the number first, then the
    // salt, and in the longer digest a fixed last byte. The same salt and number give the same
    // identity again, which is how separate events come to name one module.
    UniqueModuleIdentifier::Sha1Digest sha1{};
    UniqueModuleIdentifier::Sha256Digest sha256{};
    sha1[0] = n;
    sha256[0] = n;
    sha256[31] = 0x5a;
    // The bound is the SHA-1 length for both digests, so at most 19 characters of the salt count
    // and the last byte of the SHA-256 is not overwritten. Salts that agree in their first 19
    // characters give equal identities.
    for (std::size_t i = 0; i < salt.size() && i + 1 < sha1.size(); ++i)
    {
        sha1[i + 1] = static_cast<std::uint8_t>(salt[i]);
        sha256[i + 1] = static_cast<std::uint8_t>(salt[i]);
    }
    return UniqueModuleIdentifier(sha1, sha256);
}

// Works like moduleIdentity() but has room for only 14 salt characters, in bytes 1 to 14 between
// the number and the fixed last byte. Salts meant to give different ids must therefore differ
// within their first 14 characters. Processes, alarms and the shadow copy draw on the same
// numbers, so a new use needs a number not yet taken.
boost::uuids::uuid uuidOf(const std::string& salt, std::uint8_t n)
{
    boost::uuids::uuid id{};
    id.data[0] = n;
    id.data[15] = 0xa5;
    for (std::size_t i = 0; i < salt.size() && i + 1 < 15; ++i)
        id.data[i + 1] = static_cast<std::uint8_t>(salt[i]);
    return id;
}

// The directory part of a path as the name tables keep it: up to the file name, separator included.
std::u16string directoryPart(const PrefixedPath& path)
{
    // Either kind of slash ends the directory, and a path without one has an empty directory part.
    // For example, "a\b.exe" gives "a\".
    const std::u16string_view relative = path.relativePath();
    const std::size_t last = relative.find_last_of(u"\\/");
    return last == std::u16string_view::npos ? std::u16string() : std::u16string(relative.substr(0, last + 1));
}

FileTarget windowsFile(const std::u16string& fullPath)
{
    return FileTarget(PrefixedPath::fromFullPath(fullPath, PrefixedPath::Windows));
}

// Gives 10.second.30.last; with an octet of 55 and a last byte of 7 the address is 10.55.30.7.
utils::IpAddress ipv4(std::uint8_t second, std::uint8_t last, std::uint16_t port)
{
    utils::IpAddress address;
    address.address = utils::IpV4Bytes{10, second, 30, last};
    address.port = port;
    return address;
}

events::UserInfo user(const std::string& salt, const std::string& name, std::uint32_t rid)
{
    events::UserInfo info;
    info.userName = wide(salt + "-" + name);
    info.userPrincipalName = wide(salt + "-" + name + "@corp.example");
    info.sid = u"S-1-5-21-7-" + wide(salt) + u"-" + wide(std::to_string(rid));
    info.sidNameUse = 1;
    return info;
}

// Collects one upload and hands out the times, ids and addresses that keep its events consistent
// with each other. Its members are public because the functions below read the salt and fill the
// upload directly.
class Builder
{
public:
    Builder(const std::string& salt, std::int32_t ruleId, std::int32_t ruleFamilyId) : salt(salt), wsalt(wide(salt))
    {
        upload.ruleId = ruleId;
        upload.ruleFamilyId = ruleFamilyId;
        upload.firstTime = utils::TimePoint(utils::Ticks(kFirstSecond * kTicksPerSecond));
    }

    // Each call moves the clock on by one second, and the first returns the upload's firstTime
    // itself. Call it once for each event, in the order the events are added, so that times rise
    // through the upload.
    utils::TimePoint nextTime() { return utils::TimePoint(utils::Ticks((kFirstSecond + seconds++) * kTicksPerSecond)); }

    // Stores what clone() returns, so the event passed in may be a temporary or a local of a short
    // block. Changes made to it after the call do not reach the upload; set all its fields first.
    template <typename E>
    void add(const char* eventClass, const E& event)
    {
        upload.events.push_back({eventClass, event.clone(), false});
    }
    // Differs from add() only in the flag, which marks the event as one that comes from the rules.
    template <typename E>
    void addFromRules(const char* eventClass, const E& event)
    {
        upload.events.push_back({eventClass, event.clone(), true});
    }

    // Makes a process and ties it to its parent, which must exist already; a null parent makes it
    // the root of a tree. The process is not added to the upload: that takes a ProcessEvent of its
    // own.
    ProcessInfoPtr process(std::uint32_t pid, const std::u16string& image, std::uint8_t module,
                           const ProcessInfoPtr& parent, const events::UserInfo& owner, std::u16string commandLine)
    {
        auto info = std::make_shared<ProcessInfo>();
        info->pid = pid;
        // uniqueBase() ends in five zeros, so pids below 100,000 fit into them without running
        // into the next base. For the salt "ab" pid 403 becomes 1,280,500,403.
        info->uniqueIdentifier = static_cast<std::int64_t>(uniqueBase() + pid);
        info->imagePath = PrefixedPath::fromFullPath(image, PrefixedPath::Windows);
        info->workingDirectory = PrefixedPath::fromFullPath(u"C:\\Users\\" + wsalt + u"\\", PrefixedPath::Windows);
        info->imageIdentity = moduleIdentity(salt, module);
        info->owner = owner;
        info->logonId = 0x3e7;
        info->integrityLevel = 8192;
        info->commandLine = commandLine;
        // A minute before the first event, the same for each process, so no event is earlier than
        // the start of the process it names.
        info->startTime = upload.firstTime - std::chrono::seconds(60);
        // Only the low eight bits of the pid count: pids 400 to 404 become the numbers 144 to 148,
        // clear of the alarms' 1 to 6 and the shadow copy's 40.
        info->uuid = uuidOf(salt, static_cast<std::uint8_t>(pid & 0xff));
        if (parent)
        {
            // The link is made on both sides, so the tree can be followed from the parent as well
            // as from the child.
            info->setParent(parent, 64);
            parent->addChild(info);
        }
        return info;
    }

    // The alarm number goes through uuidOf(), so passing the same number again names the same
    // alarm. This is how a rule's action is tied to the alarm event that carries that id.
    events::TriggeredRule rule(const ProcessInfoPtr& process, std::uint8_t alarm) const
    {
        events::TriggeredRule triggered;
        triggered.ruleId = upload.ruleId;
        triggered.process = process;
        triggered.alarmUuid = uuidOf(salt, alarm);
        triggered.allowMultipleAlarmsPerProcess = true;
        return triggered;
    }

    // The second octet of the upload's addresses, so that their texts differ from another upload's.
    std::uint8_t octet() const { return static_cast<std::uint8_t>(uniqueBase() / 100'000 % 250); }

    // Turns the salt into a number by reading its bytes as digits in base 131, keeps the last six
    // decimal digits and moves them up by five places. For "ab" that is 97 * 131 + 98 = 12,805,
    // hence 1,280,500,000, and octet() gives 12,805 % 250 = 55.
    std::int64_t uniqueBase() const
    {
        std::int64_t base = 0;
        for (char c : salt)
            base = base * 131 + static_cast<unsigned char>(c);
        return (base % 1'000'000) * 100'000;
    }

    std::string salt;
    // The salt widened once, since the event texts are UTF-16; the narrow form serves the ids and
    // the few narrow texts.
    std::u16string wsalt;
    WriterSyntheticUpload upload;
    // How many times nextTime() has been called; the next time lies this many seconds after
    // firstTime.
    std::int64_t seconds = 0;
};

// Makes each text longer than its column and works out the form expected in store. It must run
// before the processes are made, because the tool's owner and command line take their texts from
// here. Expected forms come from cut(), so a changed column width has to be changed both there and
// in the place of the pair.
void addLongTexts(Builder& b)
{
    WriterLongTexts& texts = b.upload.longTexts;
    // File names are cut at 260 units: the pair starts at unit 259, so 259 are kept.
    texts.fileName = withPairAt(b.wsalt + u"-long", u'f', 259, u"tail.exe");
    // A first value from the bare name; it is set again from the event's path once the file event
    // exists.
    texts.fileNameStored = cut(texts.fileName, 260);
    // Directories at 330, the pair again where the cut falls; the stored form comes from the event's path.
    texts.directory = withPairAt(b.wsalt + u"-dir", u'd', 329, u"\\");
    // User names at 256: an ordinary unit at 255 keeps all 256.
    texts.userName = withPairAt(b.wsalt + u"-user", u'u', 300, u"rest");
    // The text has 306 units and its pair lies well behind the cut, so this is the case in which
    // no unit is given up.
    texts.userNameStored = cut(texts.userName, 256);
    // Command lines at 16,384: the pair's high half at unit 16,383.
    texts.commandLine = withPairAt(u"\"C:\\Tools\\tool.exe\" " + b.wsalt + u" -arg", u'a', 16383, u" end");
    // The text has 16,389 units and the last one that would fit is the high half, so 16,383 are
    // kept.
    texts.commandLineStored = cut(texts.commandLine, 16384);
    // Principal names at 1,024 and registry strings at 255, each with the pair where the cut falls.
    texts.principalName = withPairAt(b.wsalt + u"-upn", u'p', 1023, u"@corp.example");
    // Here 1,023 of 1,038 units are kept.
    texts.principalNameStored = cut(texts.principalName, 1024);
    texts.registryString = withPairAt(b.wsalt + u"-value", u'v', 254, u"tail");
    // Here 254 of 260 units are kept.
    texts.registryStringStored = cut(texts.registryString, 255);
}

}  // namespace vqtest::writer_synthetic_upload_detail

namespace vqtest
{

// The order of the statements is part of the data: each event takes the next second, so an event
// put in the middle moves all later ones by a second. Events refer to each other through repeated
// numbers, so a module, alarm or process number must keep its meaning throughout. Module numbers 1
// to 5 are the images of the five processes; 6 to 11 belong to single events further down.
WriterSyntheticUpload makeWriterSyntheticUpload(const std::string& salt, std::int32_t ruleId, std::int32_t ruleFamilyId)
{
    using namespace writer_synthetic_upload_detail;
    using namespace events;
    Builder b(salt, ruleId, ruleFamilyId);
    addLongTexts(b);
    // A reference into the upload, not a copy: it sees the stored forms that are filled in later,
    // and it must not be used once the upload has been moved out at the end.
    const WriterLongTexts& texts = b.upload.longTexts;
    const std::u16string& s = b.wsalt;
    // Every directory and every file name carries the salt, so that no name row is shared with another upload.
    const auto at = [&](const std::u16string& directory, const std::u16string& name) {
        // With the salt "ab", at(u"Tools", u"tool.exe") gives "C:\Tools\ab\ab-tool.exe". Equal
        // arguments give equal paths, so events can name the same file again.
        return u"C:\\" + directory + u"\\" + s + u"\\" + s + u"-" + name;
    };

    // Processes: a shell started by explorer, a script host and a tool with a long owner name and a long
    // command line, all under one parent chain.
    events::UserInfo owner = user(salt, "alice", 1001);
    // The long names go to an account of their own: the suffix on the SID keeps it apart from the
    // ordinary owner, whose short names would otherwise share one SID with them.
    events::UserInfo longOwner = owner;
    longOwner.userName = texts.userName;
    longOwner.userPrincipalName = texts.principalName;
    longOwner.sid += u"-9";
    // The tree is explorer over shell and victim, and shell over script and tool. Parents have to
    // be made first, since process() links the child to an existing object.
    const auto explorer =
        b.process(400, at(u"Windows", u"explorer.exe"), 1, nullptr, owner, at(u"Windows", u"explorer.exe"));
    const auto shell =
        b.process(401, at(u"Windows\\System32", u"cmd.exe"), 2, explorer, owner, u"cmd.exe /c \"echo " + s + u"\"");
    const auto script = b.process(402, at(u"Windows\\System32\\WindowsPowerShell\\v1.0", u"powershell.exe"), 3, shell,
                                  owner, u"powershell.exe -enc " + s);
    const auto tool = b.process(403, at(u"Tools", u"tool.exe"), 4, shell, longOwner, texts.commandLine);
    const auto victim =
        b.process(404, at(u"Windows\\System32", u"notepad.exe"), 5, explorer, owner, u"notepad.exe " + s);

    // The module pass learns the modules first: metadata, a reputation answer and a reference.
    {
        // Number 4 is the image of the tool, and the origin parent below, number 2, is the image
        // of the shell. The metadata thus joins up with processes that start later in the upload.
        da::ModuleMetadata metadata(moduleIdentity(salt, 4));
        metadata.fileSize = 4096;
        metadata.signerName = u"Signer " + s;
        metadata.signatureType = 1;
        metadata.fileOrigin = 2;
        metadata.originEmailSender = u"sender-" + s + u"@mail.example";
        metadata.originEmailReceiver = u"alice@corp.example";
        metadata.originEmailSubject = u"invoice " + s;
        metadata.originEmailReceivedAt = b.upload.firstTime - std::chrono::hours(1);
        metadata.originParent = moduleIdentity(salt, 2);
        b.add("MetadataEvent", MetadataEvent(b.nextTime(), da::makeSharedModuleMetadata(std::move(metadata)),
                                             windowsFile(at(u"Tools", u"tool.exe")), 1));
    }
    {
        // The answer is left as constructed, with no field set; only the module it belongs to, the
        // script host's image, is given.
        auto cloud = std::make_shared<cloudutils::CloudData>();
        b.add("RepunetEvent", RepunetEvent(b.nextTime(), moduleIdentity(salt, 3), cloud));
    }
    // Names the shell before its start event has been seen, as the starts follow below.
    b.add("ReferencedModuleEvent", ReferencedModuleEvent(shell, b.nextTime()));

    // Process starts, with their parents; an exec; a zombie that stores nothing.
    for (const auto& started : {explorer, shell, script, tool, victim})
    {
        // The list puts each parent before its children, so no start names a parent whose own
        // start is still to come.
        ProcessEvent start(started, b.nextTime());
        start.type = 1;
        b.add("ProcessEvent", start);
    }
    {
        OpenProcessEvent open(tool, b.nextTime());
        open.accessRights = 0x1fffff;
        open.targetProcess = victim;
        b.add("OpenProcessEvent", open);
    }
    {
        CodeInjectionEvent injection(tool, b.nextTime());
        injection.codeInjectionType = 3;
        injection.targetProcess = victim;
        b.add("CodeInjectionEvent", injection);
    }
    // These two name alarm 1 with the script host and the shell as the process, whereas the rule
    // actions further down name the tool.
    b.addFromRules("ScriptExecutedEvent", ScriptExecutedEvent(script, b.nextTime(), b.rule(script, 1)));
    b.addFromRules("HideCommandLineEvent", HideCommandLineEvent(shell, b.nextTime(), b.rule(shell, 1)));

    // Files: the long file name and the long directory go through the file events.
    {
        FileIoCreateEvent create(tool, b.nextTime());
        create.type = 64;
        create.targetFile = windowsFile(u"C:\\Data\\" + s + u"\\" + texts.fileName);
        // Taken again from the path the event really carries, so the expected form follows the way
        // PrefixedPath splits off the file name.
        b.upload.longTexts.fileNameStored = cut(std::u16string(create.targetFile.path.fileName()), 260);
        b.add("FileIoCreateEvent", create);
    }
    {
        FileIoInfoEvent info(tool, b.nextTime());
        info.type = 70;
        // The long directory already ends in a separator, so the salt behind it begins the file
        // name and is no part of the directory.
        info.targetFile = windowsFile(u"C:\\" + texts.directory + s + u"-report.docx");
        // This is the only place where the stored directory is set. It starts from the path
        // relative to its prefix, which need not equal the text in longTexts.directory, and the
        // cut must be made on that form.
        b.upload.longTexts.directoryStored = cut(directoryPart(info.targetFile.path), 330);
        b.add("FileIoInfoEvent", info);
    }
    {
        FileIoReadWriteEvent write(tool, b.nextTime());
        write.type = 68;
        write.targetFile = windowsFile(at(u"Data", u"out.bin"));
        b.add("FileIoReadWriteEvent", write);
    }
    {
        FileRenameEvent rename(tool, b.nextTime());
        rename.targetFile = windowsFile(at(u"Data", u"old.exe"));
        rename.newFile = windowsFile(at(u"Data", u"new.exe"));
        // A number used nowhere else, so this event alone brings in the module.
        rename.fileHash = moduleIdentity(salt, 6);
        b.add("FileRenameEvent", rename);
    }
    {
        FileAttributeEvent attribute(tool, b.nextTime());
        attribute.targetFile = windowsFile(at(u"Data", u"hidden.dat"));
        attribute.mode = 0x2;
        b.add("FileAttributeEvent", attribute);
    }

    // Modules: a DLL load, a driver, a dropped module and its origin URL; traffic statistics.
    b.add("DllLoadEvent", DllLoadEvent(script, b.nextTime(), 2, windowsFile(at(u"Windows\\System32", u"amsi.dll")),
                                       moduleIdentity(salt, 7), false));
    {
        DriverEvent driver(tool, b.nextTime());
        driver.driverPath = windowsFile(at(u"Windows\\System32\\drivers", u"driver.sys"));
        driver.moduleHash = moduleIdentity(salt, 8);
        b.add("DriverEvent", driver);
    }
    {
        // The dropped module has a number and a path of its own; the tool is only the process that
        // writes it.
        ModuleDropEvent drop(tool, b.nextTime(), moduleIdentity(salt, 9));
        drop.targetPath = windowsFile(at(u"Users\\Downloads", u"dropped.exe"));
        b.add("ModuleDropEvent", drop);
    }
    {
        OriginUrlEvent origin(b.nextTime());
        // The event has no process; the digest of the tool's image is what ties the address to a
        // module.
        origin.executableHash = moduleIdentity(salt, 4);
        origin.url = u"https://downloads.example/" + s + u"/tool.exe";
        b.add("OriginUrlEvent", origin);
    }
    b.add("OutboundTrafficEvent", OutboundTrafficEvent(tool, b.nextTime()));

    // Registry, network and DNS.
    {
        RegistryEvent registry(tool, b.nextTime());
        registry.type = 36;
        // A registry key is given whole with a prefix of 0 instead of being parsed as a Windows
        // path. Its last part is 300 units long, and no stored form is worked out for it here.
        registry.registryKey = FileTarget(
            PrefixedPath(0, u"\\REGISTRY\\MACHINE\\SOFTWARE\\" + s + u"\\Run\\" + std::u16string(300, u'k')));
        RegistryValue value;
        // The size is in bytes and counts a closing null: 260 units give 2 * 261 = 522. It
        // describes the full value, not the 254 units that are kept in store.
        value.valueSize = static_cast<std::uint32_t>(2 * (texts.registryString.size() + 1));
        value.value = texts.registryString;
        registry.registryValue = value;
        b.add("RegistryEvent", registry);
    }
    {
        TcpIpEvent tcp(tool, b.nextTime(), 12, u"c2-" + s + u".example");
        // The DNS answer further down gives this same address for the same host name, so the
        // connection and the lookup agree.
        tcp.address = ipv4(b.octet(), 7, 443);
        b.add("TcpIpEvent", tcp);
    }
    {
        TcpIpProtocolIdentifiedEvent protocol(tool, b.nextTime(), u"files-" + s + u".example", u"smb-" + s, true);
        protocol.address = ipv4(b.octet(), 8, 445);
        b.add("TcpIpProtocolIdentifiedEvent", protocol);
    }
    {
        HttpEvent http(script, b.nextTime());
        http.address = ipv4(b.octet(), 9, 80);
        http.url = u"http://payload-" + s + u".example/stage2";
        http.status = 200;
        b.add("HttpEvent", http);
    }
    {
        DnsResolveEvent dns(tool, b.nextTime());
        dns.query = u"c2-" + s + u".example";
        // Last byte 7 matches the TCP connection above; change the two together. The second reply
        // is a name, so that both kinds of answer occur in one event.
        dns.replies.push_back(DnsIpv4Answer{{10, b.octet(), 30, 7}});
        DnsNameAnswer alias;
        alias.type = 5;
        alias.name = u"alias-" + s + u".example";
        dns.replies.push_back(alias);
        b.add("DnsResolveEvent", dns);
    }

    // Users.
    {
        // Creates the account that the group event below uses again, with the same name and SID.
        // Its SID begins differently from the owner's, so the one acting and the one acted on
        // cannot be mixed up.
        UserManagementActivityEvent management(shell, b.nextTime(), 3);
        management.userName = u"new-" + s;
        management.userSID = u"S-1-5-21-9-" + s + u"-2001";
        management.doneByUserName = owner.userName;
        management.doneByUserSID = owner.sid;
        b.add("UserManagementActivityEvent", management);
    }
    {
        UserLogonActivityEvent logon(shell, b.nextTime(), 1);
        logon.userName = owner.userName;
        logon.userSID = owner.sid;
        logon.authenticationPackageName = u"Negotiate";
        logon.logonProcessName = u"User32";
        logon.elevatedToken = true;
        logon.logonId = 0x1234;
        logon.linkedLogonId = 0x1235;
        b.add("UserLogonActivityEvent", logon);
    }
    {
        UserRemoteLogonActivityEvent remote(shell, b.nextTime(), 1);
        remote.userName = owner.userName;
        remote.userSID = owner.sid;
        remote.hostname = u"ws-" + s;
        remote.address = ipv4(b.octet(), 10, 3389);
        b.add("UserRemoteLogonActivityEvent", remote);
    }
    {
        UserInGroupManagementActivityEvent group(shell, b.nextTime(), 5);
        // The account from the management event above; both texts have to stay equal to those for
        // the two events to concern one user.
        group.userName = u"new-" + s;
        group.userSID = u"S-1-5-21-9-" + s + u"-2001";
        group.groupName = u"Admins " + s;
        group.groupSID = u"S-1-5-32-544-" + s;
        group.groupSIDNameUse = 4;
        b.add("UserInGroupManagementActivityEvent", group);
    }

    // Scripts and WMI.
    b.add("AmsiTriggerEvent", AmsiTriggerEvent(script, b.nextTime(), u"PowerShell_" + s, u"stage-" + s + u".ps1",
                                               u"Invoke-Expression " + s, moduleIdentity(salt, 10)));
    {
        WmiPersistenceEvent persistence(shell, b.nextTime());
        persistence.triggeringUser = owner;
        persistence.filterName = u"filter-" + s;
        persistence.filterQuery = u"SELECT * FROM __InstanceModificationEvent WITHIN 60 " + s;
        persistence.consumerName = u"consumer-" + s;
        persistence.handler = u"CommandLineEventConsumer " + s;
        b.add("WmiPersistenceEvent", persistence);
    }
    {
        WmiExecutionEvent execution(shell, b.nextTime());
        execution.className = u"Win32_Process_" + s;
        execution.methodName = u"Create_" + s;
        execution.commandLine = u"cmd.exe /c " + s;
        execution.local = true;
        execution.clientMachineFQDN = u"ws-" + s + u".corp.example";
        // Together with the shell that the event was made for, three different processes are
        // named, so one stored in the place of another can be told apart.
        execution.clientProcess = script;
        execution.targetProcess = victim;
        b.add("WmiExecutionEvent", execution);
    }
    {
        WmiQueryEvent query(script, b.nextTime());
        query.query = u"SELECT * FROM AntiVirusProduct " + s;
        // The opposite of the execution event above, so both values of the flag occur.
        query.local = false;
        query.clientMachineFQDN = u"ws-" + s + u".corp.example";
        query.clientProcess = shell;
        b.add("WmiQueryEvent", query);
    }

    // System activity.
    {
        SystemApiCallEvent call(tool, b.nextTime());
        call.type = 2;
        b.add("SystemApiCallEvent", call);
    }
    {
        BehavioralEvent behaviour(tool, b.nextTime());
        behaviour.behaviorType = 5;
        b.add("BehavioralEvent", behaviour);
    }
    // Names a module of its own as the service's file and the victim as a second process beside
    // the shell.
    b.add("WinServicesActivityEvent", WinServicesActivityEvent(shell, b.nextTime(), 0, u"svc-" + s, 16, 2,
                                                               windowsFile(at(u"Windows\\System32", u"svc.exe")),
                                                               moduleIdentity(salt, 11), victim));
    {
        WinScheduledTaskEvent task(shell, b.nextTime());
        task.taskName = u"task-" + s;
        task.taskLocation = u"\\Microsoft\\" + s;
        task.enabled = true;
        // One day after the upload's first event, so the time lies outside the span of the events
        // themselves.
        task.boundary = b.upload.firstTime + std::chrono::hours(24);
        ScheduledTaskDetails details;
        details.modulePath = windowsFile(at(u"Tools", u"tool.exe"));
        // Path and digest are those of the tool's own image, so the task points to a module
        // already known from the metadata event.
        details.moduleHash = moduleIdentity(salt, 4);
        details.argument = "--quiet " + salt;
        // The path ends in a separator, so it has a directory part and an empty file name.
        details.workingDir = windowsFile(u"C:\\Tools\\" + s + u"\\");
        task.action = details;
        b.add("WinScheduledTaskEvent", task);
    }
    {
        WinVirtualDiskMountedEvent disk(tool, b.nextTime());
        disk.vhdFile = windowsFile(at(u"Users\\Downloads", u"disk.vhdx"));
        b.add("WinVirtualDiskMountedEvent", disk);
    }
    b.add("BitsJobAddFileEvent", BitsJobAddFileEvent(shell, b.nextTime(), owner, u"job-" + s, 1,
                                                     windowsFile(at(u"Users\\AppData", u"bits.exe")),
                                                     windowsFile(at(u"remote", u"bits.exe"))));
    {
        VolumeShadowCopyDeleteEvent shadow(tool, b.nextTime());
        // Number 40 keeps this id apart from those of the alarms and processes, which come from
        // the same function.
        shadow.shadowId = uuidOf(salt, 40);
        shadow.snapshotDeviceObject = u"\\\\?\\GLOBALROOT\\Device\\HarddiskVolumeShadowCopy" + s;
        shadow.originalVolumeName = u"\\\\?\\Volume{" + s + u"}\\";
        shadow.originatingMachine = u"ws-" + s;
        shadow.serviceMachine = u"ws-" + s;
        shadow.providerName = u"Microsoft Software Shadow Copy provider 1.0";
        b.add("VolumeShadowCopyDeleteEvent", shadow);
    }
    {
        PnPDeviceInfo device;
        device.deviceName = u"USB Mass Storage " + s;
        device.className = u"DiskDrive";
        device.hardwareInfo = PnPHardwareInfo{0x0781, 0x5581};
        // The list of interfaces gets a single entry, with the salt in both of its texts.
        device.interfaces.push_back(PnPDeviceInterface{u"Disk " + s, u"\\\\?\\usbstor#disk&ven_" + s});
        b.add("USBMountEvent", USBMountEvent(tool, b.nextTime(), 0, device));
    }

    // Alarms and the rule actions that follow them, all naming the rule alarm's id.
    {
        RuleActivatedAlarmEvent alarm(tool, b.nextTime());
        // The id is set through both bases: here with the rule's data and below in the alarm
        // context. Both must be number 1, the id that the rule actions after it refer to.
        static_cast<TriggeredRule&>(alarm) = b.rule(tool, 1);
        static_cast<TriggeredAlarmContext&>(alarm).alarmUuid = uuidOf(salt, 1);
        alarm.severityScore = 85;
        alarm.alarmType = AlarmType::RuleActivated;
        b.addFromRules("RuleActivatedAlarmEvent", alarm);
    }
    {
        MalwareAlarmEvent malware(tool, b.nextTime());
        // Alarm 2 is the one a MarkAsResolvedEvent closes near the end; the alarms after it take 3
        // to 6, each with an id of its own.
        malware.alarmUuid = uuidOf(salt, 2);
        b.add("MalwareAlarmEvent", malware);
    }
    {
        ExploitDetectedAlarmEvent exploit(tool, b.nextTime());
        exploit.alarmUuid = uuidOf(salt, 3);
        b.add("ExploitDetectedAlarmEvent", exploit);
    }
    {
        FirewallDetectionAlarmEvent firewall(tool, b.nextTime());
        firewall.alarmUuid = uuidOf(salt, 4);
        b.add("FirewallDetectionAlarmEvent", firewall);
    }
    {
        BlockedAddressAlarmEvent blocked(tool, b.nextTime());
        blocked.alarmUuid = uuidOf(salt, 5);
        b.add("BlockedAddressAlarmEvent", blocked);
    }
    {
        CryptoBlockerDetectionAlarmEvent crypto(tool, b.nextTime());
        crypto.alarmUuid = uuidOf(salt, 6);
        b.add("CryptoBlockerDetectionAlarmEvent", crypto);
    }
    {
        // A count belongs to the rule as a whole, so it has neither a process nor an alarm id.
        RuleHitCount hits(b.nextTime());
        hits.ruleId = ruleId;
        hits.count = 3;
        b.addFromRules("RuleHitCount", hits);
    }
    // From here on the actions are alike: each is made for the tool and names alarm 1, and only
    // the class differs. The name given as text has to match the class, as nothing checks one
    // against the other.
    b.addFromRules("DropEvent", DropEvent(tool, b.nextTime(), b.rule(tool, 1)));
    b.addFromRules("StoreEvent", StoreEvent(tool, b.nextTime(), b.rule(tool, 1)));
    b.addFromRules("BlockProcessExecutableEvent", BlockProcessExecutableEvent(tool, b.nextTime(), b.rule(tool, 1)));
    b.addFromRules("BlockModuleEvent", BlockModuleEvent(tool, b.nextTime(), b.rule(tool, 1)));
    b.addFromRules("IsolationByRuleEvent", IsolationByRuleEvent(tool, b.nextTime(), b.rule(tool, 1)));
    b.addFromRules("KillProcessEvent", KillProcessEvent(tool, b.nextTime(), b.rule(tool, 1)));
    b.addFromRules("ShutdownEvent", ShutdownEvent(tool, b.nextTime(), b.rule(tool, 1)));
    b.addFromRules("LogOutEvent", LogOutEvent(tool, b.nextTime(), b.rule(tool, 1)));
    b.addFromRules("RebootEvent", RebootEvent(tool, b.nextTime(), b.rule(tool, 1)));
    b.addFromRules("SubmitToSandvaultEvent", SubmitToSandvaultEvent(tool, b.nextTime(), b.rule(tool, 1)));
    b.addFromRules("ReportIncidentEvent", ReportIncidentEvent(tool, b.nextTime(), b.rule(tool, 1)));
    // An exception among its neighbours: it is given only its time, with no process and no rule.
    b.addFromRules("AttachAlarmsToIncidentEvent", AttachAlarmsToIncidentEvent(b.nextTime()));
    b.addFromRules("RuleMarkedSuspiciousModuleEvent",
                   RuleMarkedSuspiciousModuleEvent(tool, b.nextTime(), b.rule(tool, 1)));
    b.addFromRules("BlockProcessSuspiciousModulesEvent",
                   BlockProcessSuspiciousModulesEvent(tool, b.nextTime(), b.rule(tool, 1)));
    b.addFromRules("ExclusionFalseNegativeEvent", ExclusionFalseNegativeEvent(tool, b.nextTime(), b.rule(tool, 1)));
    b.addFromRules("RiskScoreIncreasedEvent", RiskScoreIncreasedEvent(tool, b.nextTime(), b.rule(tool, 1)));
    b.addFromRules("MarkAsCompromisedEvent", MarkAsCompromisedEvent(tool, b.nextTime(), b.rule(tool, 1)));
    {
        // The number comes from the salt: "ab" gives 1000 + 12,805 = 13,805.
        DiagnosticTask task;
        // A task of the upload's own: a task stops taking detections at its limit.
        task.taskId = static_cast<std::int32_t>(1000 + b.uniqueBase() / 100'000 % 100'000);
        b.addFromRules("DiagnosticEvent",
                       DiagnosticEvent(tool, b.nextTime(), b.rule(tool, 1), "diagnostic report " + salt, task));
    }
    {
        // The second of three steps, tied to alarm 1 and to the upload's first time as the
        // trigger. Like the threshold event below, it names the rule by its id and has no process.
        SequenceStep step;
        step.ruleId = ruleId;
        step.alarmUuid = uuidOf(salt, 1);
        step.triggerTime = b.upload.firstTime;
        step.sequenceStepCount = 3;
        step.currentStep = 2;
        b.addFromRules("RuleMatchedSequenceStepEvent", RuleMatchedSequenceStepEvent(b.nextTime(), step));
    }
    {
        RuleMatchedThresholdHitEvent threshold(b.nextTime());
        threshold.ruleId = ruleId;
        threshold.alarmUuid = uuidOf(salt, 1);
        threshold.triggerTime = b.upload.firstTime;
        b.addFromRules("RuleMatchedThresholdHitEvent", threshold);
    }
    b.add("ActionTakenEvent", ActionTakenEvent(b.nextTime(), 7, 1, SandvaultSubmission{}, 0));
    {
        // The rule resolves the malware alarm.
        MarkAsResolvedEvent resolve(tool, b.nextTime(), b.rule(tool, 1));
        // The event holds two alarm ids: number 1 for the rule that acts, set by rule(), and
        // number 2 for the alarm being closed. Swapping them would resolve the wrong one.
        resolve.alarmToResolve = uuidOf(salt, 2);
        b.addFromRules("MarkAsResolvedEvent", resolve);
    }
    b.addFromRules("DropProcessEvent", DropProcessEvent(tool, b.nextTime(), b.rule(tool, 1)));
    {
        MachineDataEvent machine(b.nextTime());
        MachineInfo info;
        info.osName = "Windows 11 Enterprise " + salt;
        info.osVersion = "10.0.22631";
        info.osFamily = 0;
        info.osArchitecture = 9;
        machine.machineInfo = info;
        machine.endpointVersion = {11, 1, 2041, 0};
        b.add("MachineDataEvent", machine);
    }

    // The ends: the tool terminates, the others are still running when collection ends; a zombie.
    for (const auto& [ended, type] :
         std::vector<std::pair<ProcessInfoPtr, std::int32_t>>{{tool, 2}, {victim, 4}, {script, 39}})
    {
        // The ends use the same ProcessInfo objects as the starts, so the identifiers match.
        // Explorer and the shell get no end event at all.
        ProcessEvent end(ended, b.nextTime());
        end.type = type;
        b.add("ProcessEvent", end);
    }
    // A member of a local object is not moved by a plain return, so without std::move the whole
    // upload would be copied.
    return std::move(b.upload);
}

// Gives exactly `count` events, one for each index and one millisecond apart. A count of 0 gives
// an empty list; a negative one must not be passed, as it would turn into a huge size for
// reserve().
std::vector<events::EventPtr> makeWriterMixedEvents(const std::string& salt, std::int64_t count)
{
    using namespace writer_synthetic_upload_detail;
    using namespace events;
    // No events from rules are made here, so both rule ids are 0. The Builder serves only for the
    // salt, the base time and the processes; its upload stays without events.
    Builder b(salt, 0, 0);
    const std::u16string& s = b.wsalt;
    std::vector<EventPtr> mixed;
    mixed.reserve(static_cast<std::size_t>(count));
    const auto owner = user(salt, "bench", 1001);
    // The parent of all the processes below; it gets no start event of its own in the stream.
    const auto root = b.process(4, u"C:\\Windows\\System32\\services.exe", 1, nullptr, owner, u"services.exe");
    std::vector<ProcessInfoPtr> processes;
    // One process for every hundred events, each with its own image among sixteen.
    const std::int64_t processCount = std::max<std::int64_t>(1, count / 100);
    const utils::TimePoint base = b.upload.firstTime;
    // Time follows the index and not nextTime(): a million events span under 17 minutes, where
    // steps of a second would spread them over more than eleven days.
    const auto at = [&](std::int64_t i) { return base + std::chrono::milliseconds(i); };
    for (std::int64_t i = 0; i < count; ++i)
    {
        const std::int64_t p = i / 100;
        // Only full hundreds open a process, save that the first is always opened. With 250 events
        // there are two, and events 200 to 249 go to the second; with 50 there is one, and no end
        // is written.
        if (i % 100 == 0 && p < processCount)
        {
            // Runs from 2 to 17, clear of the root's number 1 and of the DLLs, which start at 20.
            // It picks both path and digest, so process 16 has the same image as process 0.
            const auto n = static_cast<std::uint8_t>(2 + p % 16);
            processes.push_back(b.process(static_cast<std::uint32_t>(1000 + p),
                                          u"C:\\Program Files\\App" + wide(std::to_string(n)) + u"\\app.exe", n, root,
                                          owner, u"app.exe --instance " + wide(std::to_string(p))));
            ProcessEvent start(processes.back(), at(i));
            start.type = 1;
            mixed.push_back(start.clone());
            // The start takes the place of the ordinary event for this index, so the total stays
            // at one event for each index.
            continue;
        }
        // Never empty here: index 0 opens the first process before any other event asks for one.
        const ProcessInfoPtr& process = processes.back();
        // The last digit of the index picks the kind. In a full hundred that makes 29 file
        // creations, 20 registry events, 10 each of TCP, DNS, DLL and file writes, and 9 HTTP
        // events, with the start and the end in the two remaining places.
        switch (i % 10)
        {
        case 0:
        case 1:
        case 2: {
            FileIoCreateEvent create(process, at(i));
            create.type = 1;
            // Only indexes ending in 0, 1 or 2 come here, so i % 50 yields fifteen directories.
            // The file number runs up to 996, and a pair of directory and file comes back after
            // 49,850 events.
            create.targetFile = windowsFile(u"C:\\Data\\" + s + u"\\dir" + wide(std::to_string(i % 50)) + u"\\file" +
                                            wide(std::to_string(i % 997)) + u".txt");
            mixed.push_back(create.clone());
            break;
        }
        case 3:
        case 4: {
            RegistryEvent registry(process, at(i));
            registry.type = 33;
            // The prime 211 shares no factor with the ten-step pattern, so a long stream reaches
            // all 211 keys.
            registry.registryKey = FileTarget(
                PrefixedPath(0, u"\\REGISTRY\\MACHINE\\SOFTWARE\\" + s + u"\\key" + wide(std::to_string(i % 211))));
            mixed.push_back(registry.clone());
            break;
        }
        case 5: {
            TcpIpEvent tcp(process, at(i), 12, u"host" + wide(std::to_string(i % 61)) + u".example");
            // The modulus keeps the value within a byte. As the index ends in 5, the last byte is
            // one of 5, 15, up to 245, which makes twenty-five addresses.
            tcp.address = ipv4(b.octet(), static_cast<std::uint8_t>(i % 250), 443);
            mixed.push_back(tcp.clone());
            break;
        }
        case 6: {
            DnsResolveEvent dns(process, at(i));
            dns.query = u"host" + wide(std::to_string(i % 61)) + u".example";
            // The answer comes from a fixed range and not from octet(), so it is not the address
            // that the TCP events connect to.
            dns.replies.push_back(DnsIpv4Answer{{10, 0, 0, static_cast<std::uint8_t>(i % 250)}});
            mixed.push_back(dns.clone());
            break;
        }
        case 7: {
            // The index ends in 7, so i % 40 can only be 7, 17, 27 or 37. The stream therefore
            // loads four DLLs over and over, with the module numbers 27, 37, 47 and 57.
            mixed.push_back(
                DllLoadEvent(process, at(i), 2,
                             windowsFile(u"C:\\Windows\\System32\\lib" + wide(std::to_string(i % 40)) + u".dll"),
                             moduleIdentity(salt, static_cast<std::uint8_t>(20 + i % 40)), false)
                    .clone());
            break;
        }
        case 8: {
            FileIoReadWriteEvent write(process, at(i));
            write.type = 1;
            // Thirteen log files are shared by all processes, so the same names come up again and
            // again.
            write.targetFile = windowsFile(u"C:\\Data\\" + s + u"\\log" + wide(std::to_string(i % 13)) + u".log");
            mixed.push_back(write.clone());
            break;
        }
        // Reached by indexes that end in 9; every tenth of these is then replaced by a process end
        // below.
        default: {
            HttpEvent http(process, at(i));
            http.address = ipv4(b.octet(), static_cast<std::uint8_t>(i % 250), 80);
            http.url = u"http://host" + wide(std::to_string(i % 61)) + u".example/";
            http.status = 200;
            mixed.push_back(http.clone());
            break;
        }
        }
        // Each process ends with its hundredth event.
        if (i % 100 == 99)
        {
            ProcessEvent end(process, at(i));
            end.type = 2;
            // Overwrites the HTTP event just added for this index instead of adding another, which
            // keeps the list at `count` entries. The reference to the process still holds, because
            // nothing has been put into `processes` since it was taken.
            mixed.back() = end.clone();
        }
    }
    return mixed;
}

}  // namespace vqtest
