/*
 * Tests the providers that hand an event's file to rule conditions: the parts of its path, whether
 * it is the examined process's own image, and the value of an attribute change. Events are built
 * by hand and put into a FakeEvaluationCtx, and a provider is bound to that context before a
 * property is read. Some tests read the provider directly; others compile conditions through
 * ProcessProviderTestSite and evaluate them, calling nextEvent when the same condition meets
 * another event or scope.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/utils/TextConversion.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/FileAttributeEvent.h"
#include "events/model/FileIoCreateEvent.h"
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
#include "events/model/WmiQueryEvent.h"
#include "rules/providers/ClientFileItemProvider.h"
#include "rules/providers/DestFileItemProvider.h"
#include "rules/providers/FileAttributeProvider.h"
#include "rules/providers/FileItemProvider.h"
#include "tests/rules/providers/ProcessProviderTestSite.h"
#include "tests/rules/visitors/FakeEvaluationCtx.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace file_providers_test
{

using events::PrefixedPath;
using events::ProcessInfo;
using processprovidertest::ProcessProviderTestSite;
using rules::ConditionValue;
using rules::FileItemProvider;
using rulestest::FakeEvaluationCtx;

// Kind of a path whose letter case is kept. It is separate from the platform number of a
// condition, for which the tests use 0, 2 and 3.
constexpr std::uint32_t kLinux = 256;

// With kind 0 the image path reads back in lower case. The other fields of the process stay at
// their defaults.
std::shared_ptr<ProcessInfo> processWithImage(std::u16string image, std::uint32_t kind = 0)
{
    auto process = std::make_shared<ProcessInfo>();
    process->imagePath = PrefixedPath(kind, std::move(image));
    return process;
}

// Every part of a file path the way a rule reads it.
struct FileParts
{
    std::u16string fileName;
    // The text after the last dot of the name, without a stream; empty when there is no dot or
    // nothing follows it.
    std::u16string extension;
    std::u16string withoutExtension;
    // Length of withoutExtension, not of fileName: report.tar.gz gives 10, for report.tar.
    std::int64_t nameLength = 0;
    std::u16string ads;
    std::u16string directory;
    std::u16string fullPath;
};

// Reads each property through the base class for its value type, which selects the matching
// getProperty. The provider must be bound already. Failed reads use EXPECT, so the remaining parts
// are still read.
FileParts partsOf(rules::IPropertiesProvider& provider)
{
    FileParts parts;
    auto& text = static_cast<rules::IPropertiesProviderBase<rules::PT_CaseSensitiveString>&>(provider);
    rules::PropertyTypeView<rules::PT_CaseSensitiveString> view;
    // One view serves the four text reads, so its content is copied out before the next read
    // refills it.
    const auto take = [&](unsigned index, std::u16string& into) {
        EXPECT_TRUE(text.getProperty(index, &view)) << index;
        into = std::u16string(view.value);
    };
    take(FileItemProvider::FileName, parts.fileName);
    take(FileItemProvider::Extension, parts.extension);
    take(FileItemProvider::FileNameWithoutExtension, parts.withoutExtension);
    take(FileItemProvider::ADS, parts.ads);
    rules::PropertyTypeView<rules::PT_Integer> number;
    EXPECT_TRUE(static_cast<rules::IPropertiesProviderBase<rules::PT_Integer>&>(provider).getProperty(
        FileItemProvider::NameLength, &number));
    parts.nameLength = number.value;
    auto& paths = static_cast<rules::IPropertiesProviderBase<rules::PT_Path>&>(provider);
    rules::PropertyTypeView<rules::PT_Path> path;
    EXPECT_TRUE(paths.getProperty(FileItemProvider::Path, &path));
    parts.directory = std::u16string(path.value.path);
    EXPECT_TRUE(paths.getProperty(FileItemProvider::FullPath, &path));
    parts.fullPath = std::u16string(path.value.path);
    return parts;
}

// Compares the seven parts of each path with a hand-written row. The rows cover where a name is
// split: only the last dot of Report.TAR.gz starts an extension, the colon in
// a.txt:Zone.Identifier ends the extension txt, and the final dot of "name." starts none, so that
// name keeps its dot and has length 5.
TEST(FileProvidersTest, PartsOfTheOperationsFile)
{
    const struct
    {
        std::uint32_t kind;
        std::u16string path;
        // Values are matched by position, so reordering the text fields of FileParts would
        // silently pair them with the wrong part.
        FileParts expected;
    } cases[] = {
        {0,
         u"C:\\Docs\\Report.TAR.gz",
         {u"report.tar.gz", u"gz", u"report.tar", 10, u"", u"c:\\docs\\", u"c:\\docs\\report.tar.gz"}},
        {0,
         u"a.txt:Zone.Identifier",
         {u"a.txt:zone.identifier", u"txt", u"a", 1, u"zone.identifier", u"", u"a.txt:zone.identifier"}},
        {0, u"dir\\README", {u"readme", u"", u"readme", 6, u"", u"dir\\", u"dir\\readme"}},
        {0, u"dir\\name.", {u"name.", u"", u"name.", 5, u"", u"dir\\", u"dir\\name."}},
        {kLinux, u"home/Bob/Notes.TXT", {u"Notes.TXT", u"TXT", u"Notes", 5, u"", u"home/Bob/", u"home/Bob/Notes.TXT"}},
    };
    for (const auto& row : cases)
    {
        // The writer's image differs from each target path, so the isSelf check at the end expects
        // false.
        events::FileIoCreateEvent event(processWithImage(u"writer.exe"), utils::TimePoint{});
        event.targetFile.path = PrefixedPath(row.kind, row.path);
        FakeEvaluationCtx context;
        context.currentEvent = &event;
        context.process = event.process.get();
        FileItemProvider provider;
        ASSERT_TRUE(provider.bind(context));
        const FileParts parts = partsOf(provider);
        const std::string what = utils::toUtf8(row.path);
        EXPECT_EQ(parts.fileName, row.expected.fileName) << what;
        EXPECT_EQ(parts.extension, row.expected.extension) << what;
        EXPECT_EQ(parts.withoutExtension, row.expected.withoutExtension) << what;
        EXPECT_EQ(parts.nameLength, row.expected.nameLength) << what;
        EXPECT_EQ(parts.ads, row.expected.ads) << what;
        EXPECT_EQ(parts.directory, row.expected.directory) << what;
        EXPECT_EQ(parts.fullPath, row.expected.fullPath) << what;

        // Both-ways texts carry the form the path has: Linux paths as written, others lower-cased.
        rules::PropertyTypeView<rules::PT_DualString> dual;
        ASSERT_TRUE(provider.getProperty(FileItemProvider::FileName, &dual));
        EXPECT_EQ(dual.value.caseSensitive.has_value(), row.kind == kLinux) << what;
        EXPECT_EQ(dual.value.lowerCase.has_value(), row.kind != kLinux) << what;
        EXPECT_EQ(dual.value.text(), row.expected.fileName) << what;
        rules::PropertyTypeView<rules::PT_Bool> self;
        ASSERT_TRUE(provider.getProperty(FileItemProvider::IsSelf, &self));
        EXPECT_FALSE(self.value) << what;
    }
}

// Checks which value type a name property has for a platform number, then how that changes a
// comparison. Both events carry a file named Notes.TXT, one of each path kind.
TEST(FileProvidersTest, NamePartsCompareByTheRulesPlatform)
{
    const FileItemProvider provider;
    // The second argument is the platform number also used in the cases below: 3 gives a text that
    // holds whichever form the path has, 2 a case-sensitive one, 0 and 1 a plain string. Paths and
    // flags keep their own type even at 2.
    EXPECT_EQ(provider.propertyType(FileItemProvider::FileName, 3), rules::PT_DualString);
    EXPECT_EQ(provider.propertyType(FileItemProvider::FileName, 2), rules::PT_CaseSensitiveString);
    EXPECT_EQ(provider.propertyType(FileItemProvider::ADS, 0), rules::PT_String);
    EXPECT_EQ(provider.propertyType(FileItemProvider::Extension, 1), rules::PT_String);
    EXPECT_EQ(provider.propertyType(FileItemProvider::FullPath, 2), rules::PT_Path);
    EXPECT_EQ(provider.propertyType(FileItemProvider::IsSelf, 2), rules::PT_Bool);
    // Index 8 is one past IsSelf, the last property. It yields a string type and a null name
    // instead of failing.
    EXPECT_EQ(provider.propertyType(8, 3), rules::PT_String);
    EXPECT_EQ(provider.propertyName(8), nullptr);
    unsigned index = 0;
    EXPECT_TRUE(provider.findProperty(u"ISSELF", index));
    EXPECT_EQ(index, 7u);

    ProcessProviderTestSite site;
    events::FileIoReadWriteEvent linuxWrite(processWithImage(u"usr/bin/vi", kLinux), utils::TimePoint{});
    linuxWrite.targetFile.path = PrefixedPath(kLinux, u"home/Bob/Notes.TXT");
    events::FileIoReadWriteEvent windowsWrite(processWithImage(u"notepad.exe"), utils::TimePoint{});
    windowsWrite.targetFile.path = PrefixedPath(0, u"C:\\Users\\Bob\\Notes.TXT");

    // For platform 2 the value is compared as written: Notes.TXT equals the Linux name, but not
    // notes.txt as the Windows path yields it. For platform 3 the comparison follows the path:
    // Notes.TXT matches both, while notes.txt still misses the Linux name.
    const struct
    {
        std::int32_t platform;
        const char* value;
        ConditionValue onLinux;
        ConditionValue onWindows;
    } cases[] = {
        {2, "Notes.TXT", ConditionValue::True, ConditionValue::False},
        {2, "notes.txt", ConditionValue::False, ConditionValue::True},
        // A Windows rule's lower-cased value against a Linux name kept as written.
        {0, "NOTES.txt", ConditionValue::False, ConditionValue::True},
        {0, "notes.txt", ConditionValue::False, ConditionValue::True},
        {3, "Notes.TXT", ConditionValue::True, ConditionValue::True},
        {3, "notes.txt", ConditionValue::False, ConditionValue::True},
    };
    for (const auto& row : cases)
    {
        const rules::ConditionId id =
            site.condition("operation type='WriteFile'", "FileItem", "FileName", "is", row.value, row.platform);
        site.nextEvent();
        // No process is set: the file name comes from the event's target file.
        FakeEvaluationCtx context;
        context.currentEvent = &linuxWrite;
        EXPECT_EQ(site.evaluate(id, context), row.onLinux) << row.platform << " " << row.value;
        site.nextEvent();
        context.currentEvent = &windowsWrite;
        EXPECT_EQ(site.evaluate(id, context), row.onWindows) << row.platform << " " << row.value;
    }
}

// Event types keep their file in different members, and this table fixes where the three
// components look. FileItem takes the event's own file or the image of its target process, and
// falls back to the acting process's image when there is neither. DestFileItem has a value for the
// rename, ClientFileItem for the two WMI events.
TEST(FileProvidersTest, EachComponentFindsItsPathInTheEvent)
{
    const auto actor = processWithImage(u"actor.exe");
    const auto target = processWithImage(u"target.exe");
    const auto client = processWithImage(u"client.exe");
    const auto file = [](const char16_t* text) { return events::FileTarget(PrefixedPath(0, text)); };

    events::ProcessEvent start(actor, utils::TimePoint{});
    events::OpenProcessEvent open(actor, utils::TimePoint{});
    open.targetProcess = target;
    events::FileIoCreateEvent create(actor, utils::TimePoint{});
    create.targetFile = file(u"created.txt");
    events::FileRenameEvent rename(actor, utils::TimePoint{});
    rename.targetFile = file(u"old.txt");
    rename.newFile = file(u"new.txt");
    events::DllLoadEvent load(actor, utils::TimePoint{}, 0, file(u"lib.dll"), {}, false);
    events::ModuleDropEvent drop(actor, utils::TimePoint{}, {});
    drop.targetPath = file(u"dropped.exe");
    events::DriverEvent driver(actor, utils::TimePoint{});
    driver.driverPath = file(u"driver.sys");
    events::FileAttributeEvent attribute(actor, utils::TimePoint{});
    attribute.targetFile = file(u"attributed.bin");
    events::WinVirtualDiskMountedEvent disk(actor, utils::TimePoint{});
    disk.vhdFile = file(u"disk.vhdx");
    events::WinServicesActivityEvent service(actor, utils::TimePoint{}, 1, u"svc", 0, 0, file(u"service.exe"), {},
                                             nullptr);
    events::WinScheduledTaskEvent task(actor, utils::TimePoint{});
    events::ScheduledTaskDetails action;
    action.modulePath = file(u"task.exe");
    task.action = action;
    // A COM handler action has no module path, which leads back to the acting process.
    events::WinScheduledTaskEvent comTask(actor, utils::TimePoint{});
    comTask.action = events::ComHandlerClassId{};
    events::CodeInjectionEvent injection(actor, utils::TimePoint{});
    injection.targetProcess = target;
    // With targetProcess left empty the injection has no image to offer, so actor.exe is expected
    // instead of target.exe.
    events::CodeInjectionEvent unknownVictim(actor, utils::TimePoint{});
    events::WmiExecutionEvent execution(actor, utils::TimePoint{});
    execution.targetProcess = target;
    execution.clientProcess = client;
    events::WmiQueryEvent query(actor, utils::TimePoint{});
    query.clientProcess = client;

    // "-" stands for no value.
    const struct
    {
        const events::BaseEvent* event;
        const char16_t* fileItem;
        const char16_t* destFileItem;
        const char16_t* clientFileItem;
    } cases[] = {
        {&start, u"actor.exe", u"-", u"-"},
        {&open, u"target.exe", u"-", u"-"},
        {&create, u"created.txt", u"-", u"-"},
        {&rename, u"old.txt", u"new.txt", u"-"},
        {&load, u"lib.dll", u"-", u"-"},
        {&drop, u"dropped.exe", u"-", u"-"},
        {&driver, u"driver.sys", u"-", u"-"},
        {&attribute, u"attributed.bin", u"-", u"-"},
        {&disk, u"disk.vhdx", u"-", u"-"},
        {&service, u"service.exe", u"-", u"-"},
        {&task, u"task.exe", u"-", u"-"},
        {&comTask, u"actor.exe", u"-", u"-"},
        {&injection, u"target.exe", u"-", u"-"},
        {&unknownVictim, u"actor.exe", u"-", u"-"},
        {&execution, u"target.exe", u"-", u"client.exe"},
        {&query, u"actor.exe", u"-", u"client.exe"},
    };
    // Turns a refused bind into "-", so that an absent component can be compared like a path.
    // After a successful bind FullPath must be readable.
    const auto fullPath = [](rules::IPropertiesProvider& provider, FakeEvaluationCtx& context) -> std::u16string {
        if (!provider.bind(context))
            return u"-";
        rules::PropertyTypeView<rules::PT_Path> view;
        EXPECT_TRUE(static_cast<rules::IPropertiesProviderBase<rules::PT_Path>&>(provider).getProperty(
            FileItemProvider::FullPath, &view));
        return std::u16string(view.value.path);
    };
    for (const auto& row : cases)
    {
        FakeEvaluationCtx context;
        context.currentEvent = row.event;
        context.process = actor.get();
        // New providers keep a file bound for one row out of the next. Within a row they are bound
        // twice, and the second bind must replace the first result: for the rename, DestFileItem
        // goes from new.txt to no value.
        rules::FileItemProvider fileItem;
        rules::DestFileItemProvider destFileItem;
        rules::ClientFileItemProvider clientFileItem;
        const std::string what = utils::toUtf8(row.fileItem);
        EXPECT_EQ(fullPath(fileItem, context), row.fileItem) << what;
        EXPECT_EQ(fullPath(destFileItem, context), row.destFileItem) << what;
        EXPECT_EQ(fullPath(clientFileItem, context), row.clientFileItem) << what;

        // In a process scope only "FileItem" has a value: the examined process's image.
        context.processScope = true;
        EXPECT_EQ(fullPath(fileItem, context), u"actor.exe") << what;
        EXPECT_EQ(fullPath(destFileItem, context), u"-") << what;
        EXPECT_EQ(fullPath(clientFileItem, context), u"-") << what;
    }

    // An event that names no file, without a process, has no file at all.
    events::FileRenameEvent orphan(nullptr, utils::TimePoint{});
    // context.process stays unset as well, so even the fallback to the acting image has nothing to
    // give and bind is refused.
    events::ProcessEvent noProcess(nullptr, utils::TimePoint{});
    FakeEvaluationCtx context;
    context.currentEvent = &noProcess;
    rules::FileItemProvider fileItem;
    EXPECT_EQ(fullPath(fileItem, context), u"-");
}

// For FileItem, isSelf is true when the path equals the image of the process being examined, be it
// the acting process or its parent. The new name of a rename is checked too.
TEST(FileProvidersTest, IsSelfComparesTheFileWithTheExaminedProcess)
{
    ProcessProviderTestSite site;
    const auto parent = processWithImage(u"C:\\Tools\\Setup.exe");
    const auto child = processWithImage(u"C:\\Temp\\child.exe");
    child->parent = parent;
    events::FileIoCreateEvent writesItself(child, utils::TimePoint{});
    // Differs from the image path in case only, so it counts as the same file.
    writesItself.targetFile.path = PrefixedPath(0, u"c:\\temp\\CHILD.EXE");
    events::FileIoCreateEvent writesOther(child, utils::TimePoint{});
    writesOther.targetFile.path = PrefixedPath(0, u"c:\\temp\\other.exe");

    const rules::ConditionId self = site.condition("operation type='WriteFile'", "FileItem", "isSelf", "is", "true");
    const rules::ConditionId parentSelf = site.condition("parentprocess", "FileItem", "isSelf", "is", "true");
    const rules::ConditionId parentName = site.condition("parentprocess", "FileItem", "FileName", "is", "setup.exe", 0);
    // Asks for false, so a result of True means the property was readable and not set.
    const rules::ConditionId destSelf =
        site.condition("operation type='RenameFile'", "DestFileItem", "isSelf", "is", "false");

    FakeEvaluationCtx context;
    context.currentEvent = &writesItself;
    context.process = child.get();
    EXPECT_EQ(site.evaluate(self, context), ConditionValue::True);
    site.nextEvent();
    context.currentEvent = &writesOther;
    EXPECT_EQ(site.evaluate(self, context), ConditionValue::False);

    // In the parent scope the file is the parent's image, which is itself.
    const std::shared_ptr<ProcessInfo> slot = child;
    // Moves from the child to its parent, Setup.exe. The event still writes other.exe, so True for
    // parentSelf shows that this scope ignores the event's file.
    ASSERT_TRUE(context.selectParent(&slot));
    EXPECT_EQ(site.evaluate(parentSelf, context), ConditionValue::True);
    EXPECT_EQ(site.evaluate(parentName, context), ConditionValue::True);

    events::FileRenameEvent rename(child, utils::TimePoint{});
    // The new name is exactly the examined process's image, and DestFileItem still reports isSelf
    // as false.
    rename.newFile.path = child->imagePath;
    FakeEvaluationCtx renameContext;
    renameContext.currentEvent = &rename;
    renameContext.process = child.get();
    site.nextEvent();
    EXPECT_EQ(site.evaluate(destSelf, renameContext), ConditionValue::True);
}

// The mode of an attribute change is exposed as one number, which conditions compare with a named
// value or with decimal text.
TEST(FileProvidersTest, AttributeBitsOfAnAttributeChange)
{
    ProcessProviderTestSite site;
    const auto actor = processWithImage(u"chattr");
    events::FileAttributeEvent change(actor, utils::TimePoint{});
    // Two bits together, 16 + 64 = 80, which the condition with the text 80 must match.
    change.mode = 16 | 64;
    events::FileIoCreateEvent create(actor, utils::TimePoint{});

    const rules::ConditionId appendOnly =
        site.condition("operation type='SetFileAttribute'", "FileAttribute", "Attribute", "is", "appendonly");
    const rules::ConditionId exact = site.condition("process", "FileAttribute", "attribute", "is", "80");
    const rules::ConditionId none = site.condition("process", "FileAttribute", "Attribute", "is", "0");
    // Value names are accepted in upper case too, and "greater" compares them as numbers.
    const rules::ConditionId more = site.condition("process", "FileAttribute", "Attribute", "greater", "EXECUTABLE");

    FakeEvaluationCtx context;
    context.currentEvent = &change;
    // The mode is compared as a whole, and 80 is not the value named appendonly.
    EXPECT_EQ(site.evaluate(appendOnly, context), ConditionValue::False);
    EXPECT_EQ(site.evaluate(exact, context), ConditionValue::True);
    EXPECT_EQ(site.evaluate(more, context), ConditionValue::True);
    // Other events, and process scopes, always bind with the value 0.
    site.nextEvent();
    context.currentEvent = &create;
    EXPECT_EQ(site.evaluate(none, context), ConditionValue::True);
    site.nextEvent();
    context.currentEvent = &change;
    context.processScope = true;
    EXPECT_EQ(site.evaluate(none, context), ConditionValue::True);

    rules::ConditionId id = 0;
    EXPECT_EQ(site.compile("<process><condition component='FileAttribute' property='Attribute' condition='is' "
                           "value='hidden'/></process>",
                           id),
              "\"hidden\" is not a valid value for the property Attribute");
    // The condition that matched a live event cannot be turned into SQL, because this provider has
    // no translator.
    EXPECT_EQ(site.sqlRefusal(exact), "Translator for provider FileAttribute is not implemented!");
}

}  // namespace file_providers_test
