/*
 * Keeps a list of module snapshots in an XML document and deletes the build folders that no
 * snapshot needs any more. open loads the document or starts a new one; later calls change it in
 * memory and write it back with saveDb. A snapshot is only a record naming folders as
 * "module\build" text, and removing one may delete the folders it names. Methods take m_lock and
 * call one another while holding it, so it has to stay recursive. Without a document they find no
 * root and do nothing.
 */
#include "modules/updater/BackupStore.h"

#include <chrono>
#include <system_error>

#include "common/utils/ITimeSource.h"
#include "corelib/runtime/RegistryStore.h"
#include "modules/updater/BackupSettings.h"
#include "modules/updater/XmlStore.h"

namespace updater
{
namespace
{
constexpr char16_t kRootName[] = u"BACKUP";
constexpr char16_t kSnapshotName[] = u"SNAPSHOT";
constexpr char16_t kModuleName[] = u"MODULE";
// Both limits count UTF-16 units and are applied when writing and again when reading, since the
// file may hold longer texts than createSnapshot writes.
constexpr std::size_t kMaxTypeUnits = 63;
constexpr std::size_t kMaxPathUnits = 259;

// Changes only A to Z, which makes the comparison of types and folder texts ignore ASCII case;
// other letters still have to match exactly.
std::u16string lowered(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return out;
}

std::u16string widen(const std::string& text)
{
    std::u16string out;
    // Each byte becomes one unit. Going through unsigned char keeps byte 0xE9 at 0x00E9; a signed
    // char would be extended to 0xFFE9.
    for (const unsigned char c : text)
        out.push_back(c);
    return out;
}

// A module written before the kind and platform were read from its header has ID and PLATFORM 0: it is the same
// as any record of its build and type, so that snapshots of either age keep each other's folders.
bool sameModule(const BackupModule& a, const BackupModule& b)
{
    const bool unknownKind = (a.id == 0 && a.platform == 0) || (b.id == 0 && b.platform == 0);
    return a.build == b.build && lowered(a.type) == lowered(b.type) &&
           (unknownKind || (a.id == b.id && a.platform == b.platform));
}

BackupModule readModule(xmlstore::XmlDocument& document, const xmlstore::XmlNode* element)
{
    BackupModule module;
    std::uint32_t number = 0;
    // The status is checked because number is shared by both reads: without the check, a missing
    // PLATFORM could take over the value of ID.
    if (xmlstore::getAttributeHex32(document, element, u"ID", number) == xmlstore::kOk)
        module.id = static_cast<std::int32_t>(number);
    if (xmlstore::getAttributeHex32(document, element, u"PLATFORM", number) == xmlstore::kOk)
        module.platform = static_cast<std::int32_t>(number);
    xmlstore::getAttributeHex64(document, element, u"BUILD", module.build);
    xmlstore::getAttributeText(document, element, u"TYPE", module.type);
    xmlstore::getAttributeText(document, element, u"FILE", module.file);
    xmlstore::getAttributeText(document, element, u"ORIG", module.orig);
    // The min keeps resize from lengthening a short text with null characters.
    module.type.resize(std::min(module.type.size(), kMaxTypeUnits));
    module.file.resize(std::min(module.file.size(), kMaxPathUnits));
    module.orig.resize(std::min(module.orig.size(), kMaxPathUnits));
    return module;
}

BackupSnapshot readSnapshot(xmlstore::XmlDocument& document, xmlstore::XmlNode* element)
{
    BackupSnapshot snapshot;
    xmlstore::getAttributeHex32(document, element, u"TIMESTAMP", snapshot.timestamp);
    // The cursor carries the position from one call to the next, so it starts at 0 once and must
    // not be reset inside the loop.
    std::uint64_t cursor = 0;
    while (const xmlstore::XmlNode* module = xmlstore::findNextElement(element, kModuleName, &cursor))
        snapshot.modules.push_back(readModule(document, module));
    return snapshot;
}

// Whether the folder and everything below it could be removed; a symbolic link is removed, never followed.
bool removeTree(const std::filesystem::path& folder)
{
    std::error_code error;
    // A folder that does not exist is no error for remove_all, so it counts as removed.
    std::filesystem::remove_all(folder, error);
    return !error;
}

// Whether the folder is the highest numeric build folder of its module, the one the framework loads: a snapshot
// going never takes the running build with it.
bool isInstalledBuild(const std::filesystem::path& buildFolder)
{
    std::error_code error;
    const std::string name = buildFolder.filename().string();
    // Nineteen digits always fit into 64 bits while twenty may not, so this test keeps stoull from
    // throwing. Names that fail it are no build number, and the loop below skips them in the same
    // way.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 19)
        return false;
    const std::uint64_t number = std::stoull(name);
    // Compares numbers, not text: beside "10", folder "9" is not the highest although it sorts
    // later as text. If the parent cannot be listed, the loop ends and the answer is true, so the
    // folder is kept.
    for (std::filesystem::directory_iterator it(buildFolder.parent_path(), error), end; !error && it != end;
         it.increment(error))
    {
        const std::string other = it->path().filename().string();
        if (!other.empty() && other.size() <= 19 && other.find_first_not_of("0123456789") == std::string::npos &&
            std::stoull(other) > number)
            return false;
    }
    return true;
}

}  // namespace

// Builds the text that snapshots store and that lookups compare with. A trailing slash leaves the
// last component empty, so the names are then taken one level up: "/modules/tool/12" and
// "/modules/tool/12/" both give "tool\12".
std::u16string backupFolderText(const std::filesystem::path& buildFolder)
{
    const std::filesystem::path clean = buildFolder.lexically_normal();
    std::filesystem::path last = clean.filename();
    std::filesystem::path module = clean.parent_path().filename();
    if (last.empty())
    {
        last = clean.parent_path().filename();
        module = clean.parent_path().parent_path().filename();
    }
    return widen(module.string()) + u"\\" + widen(last.string());
}

std::unique_ptr<BackupStore> BackupStore::open(const std::filesystem::path& dbPath,
                                               const std::filesystem::path& backupFolder,
                                               const std::filesystem::path& modulesFolder,
                                               const std::filesystem::path& registryFolder, utils::ITimeSource& time)
{
    std::unique_ptr<BackupStore> store(new BackupStore());
    store->m_dbPath = dbPath;
    store->m_backupFolder = backupFolder;
    store->m_modulesFolder = modulesFolder;
    // Without a registry folder m_registry stays null: createSnapshot then records no backup time
    // and isSnapshotDue answers false.
    if (!registryFolder.empty())
        store->m_registry = std::make_unique<corelib::RegistryStore>(registryFolder);
    store->m_timeSource = &time;
    std::error_code error;
    std::filesystem::create_directories(backupFolder, error);
    // The store is returned even when no document could be made, so a caller gets a usable object
    // and not null.
    if (!store->loadDb(false))
        return store;
    std::uint32_t version = 0;
    if (xmlstore::getAttributeHex32(*store->m_document, xmlstore::rootElement(*store->m_document), u"VERSION",
                                    version) != xmlstore::kOk ||
        version <= 1)
    {
        // A file of the first layout: its snapshots go (with the folders only they named), then a new document.
        for (const BackupSnapshot& snapshot : store->listSnapshots())
            store->removeSnapshot(snapshot.timestamp, false);
        store->saveDb();
        store->loadDb(true);
        store->saveDb();
    }
    return store;
}

BackupStore::~BackupStore() = default;

// Starts a new document when asked to, and also when the file is missing, unreadable or has no
// root. The new document exists only in memory until saveDb writes it.
bool BackupStore::loadDb(bool startNew)
{
    const std::lock_guard lock(m_lock);
    std::unique_ptr<xmlstore::XmlDocument> loaded;
    if (!startNew && xmlstore::loadFile(loaded, m_dbPath) == xmlstore::kOk && xmlstore::rootElement(*loaded))
    {
        m_document = std::move(loaded);
        return true;
    }
    m_document = xmlstore::createDocument();
    if (m_document == nullptr)
        return false;
    xmlstore::XmlNode* root = xmlstore::createRoot(*m_document, kRootName);
    if (root == nullptr)
        return false;
    xmlstore::setAttributeHex32(*m_document, root, u"VERSION", kVersion);
    return true;
}

bool BackupStore::saveDb()
{
    const std::lock_guard lock(m_lock);
    if (m_document == nullptr || xmlstore::rootElement(*m_document) == nullptr)
        return false;
    return xmlstore::saveFile(*m_document, xmlstore::rootElement(*m_document), m_dbPath) == xmlstore::kOk;
}

std::int64_t BackupStore::now() const
{
    return std::chrono::duration_cast<std::chrono::seconds>(m_timeSource->now().time_since_epoch()).count();
}

// Records the given modules without copying any file. The new snapshot is saved before old ones
// are pruned, and the registry is updated last.
std::uint32_t BackupStore::createSnapshot(const std::vector<BackupModule>& modules, std::uint32_t maximum)
{
    const std::lock_guard lock(m_lock);
    xmlstore::XmlNode* root = m_document ? xmlstore::rootElement(*m_document) : nullptr;
    if (root == nullptr)
        return 0;
    // Read once, so that the snapshot's stamp and the lastBackupTime stored below are the same
    // second.
    const std::int64_t time = now();
    xmlstore::XmlNode* snapshot = xmlstore::appendElement(*m_document, root, kSnapshotName);
    if (snapshot == nullptr)
        return 0;
    xmlstore::setAttributeHex32(*m_document, snapshot, u"TIMESTAMP", static_cast<std::uint32_t>(time));
    for (const BackupModule& module : modules)
    {
        xmlstore::XmlNode* element = xmlstore::appendElement(*m_document, snapshot, kModuleName);
        if (element == nullptr)
            break;
        // The cast keeps the bits of a negative id: -1 is stored as 0xFFFFFFFF, and readModule
        // casts it back to -1.
        xmlstore::setAttributeHex32(*m_document, element, u"ID", static_cast<std::uint32_t>(module.id));
        xmlstore::setAttributeHex32(*m_document, element, u"PLATFORM", static_cast<std::uint32_t>(module.platform));
        xmlstore::setAttributeHex64(*m_document, element, u"BUILD", module.build);
        xmlstore::setAttribute(*m_document, element, u"TYPE", module.type.substr(0, kMaxTypeUnits));
        xmlstore::setAttribute(*m_document, element, u"FILE", module.file.substr(0, kMaxPathUnits));
        xmlstore::setAttribute(*m_document, element, u"ORIG", module.orig.substr(0, kMaxPathUnits));
    }
    saveDb();
    // The new snapshot is already counted here: with three old ones and a maximum of 3 there are
    // four, and the oldest goes. A maximum of 0 would remove the new one as well.
    pruneSnapshots(maximum);
    if (m_registry != nullptr)
    {
        // Loaded first because the store writes the whole struct; the other settings, such as
        // reenableUpdateTime, have to keep their values.
        BackupSettings settings = loadBackupSettings(*m_registry);
        settings.lastBackupTime = static_cast<std::uint32_t>(time);
        storeBackupSettings(*m_registry, settings);
    }
    return 0;
}

// Removes the oldest snapshot until at most maximum remain, listing them afresh each round. With
// stamps 30, 10 and 20 and a maximum of 1, first 10 goes, then 20.
std::uint32_t BackupStore::pruneSnapshots(std::uint32_t maximum)
{
    const std::lock_guard lock(m_lock);
    while (true)
    {
        const std::vector<BackupSnapshot> snapshots = listSnapshots();
        if (snapshots.size() <= maximum)
            return 0;
        const BackupSnapshot* oldest = &snapshots.front();
        for (const BackupSnapshot& snapshot : snapshots)
            if (snapshot.timestamp < oldest->timestamp)
                oldest = &snapshot;
        // A failed removal would leave the count unchanged, so the loop has to stop here or it
        // would never end.
        if (removeSnapshot(oldest->timestamp, false) != 0)
            return 0;
    }
}

std::uint32_t BackupStore::removeAllSnapshots(bool keepFolders)
{
    const std::lock_guard lock(m_lock);
    // The list is a copy, so removing nodes does not disturb the loop. A folder named by several
    // snapshots stays until the last of them goes, unless keepFolders spares them all.
    for (const BackupSnapshot& snapshot : listSnapshots())
        removeSnapshot(snapshot.timestamp, keepFolders);
    saveDb();
    return 0;
}

// Removes the first snapshot with this stamp and saves the document; without a match nothing
// changes and kUnknownSnapshot is returned.
std::uint32_t BackupStore::removeSnapshot(std::uint32_t timestamp, bool keepFolders)
{
    const std::lock_guard lock(m_lock);
    xmlstore::XmlNode* root = m_document ? xmlstore::rootElement(*m_document) : nullptr;
    if (root == nullptr)
        return kUnknownSnapshot;
    std::uint64_t cursor = 0;
    while (xmlstore::XmlNode* element = xmlstore::findNextElement(root, kSnapshotName, &cursor))
    {
        std::uint32_t stamp = 0;
        if (xmlstore::getAttributeHex32(*m_document, element, u"TIMESTAMP", stamp) != xmlstore::kOk ||
            stamp != timestamp)
            continue;
        // Copied out first, because the element is gone after removeNode while its modules are
        // still needed to find the folders.
        const BackupSnapshot removed = readSnapshot(*m_document, element);
        // Has to happen before deleteUnreferenced, which reads the document again: a snapshot
        // still in it would count as a reference to its own folders, and none would be deleted.
        xmlstore::removeNode(*m_document, element);
        if (!keepFolders)
            deleteUnreferenced(removed.modules);
        saveDb();
        return 0;
    }
    return kUnknownSnapshot;
}

// Expects the removed snapshot to be out of the document already and m_lock to be held, as
// removeSnapshot does.
void BackupStore::deleteUnreferenced(const std::vector<BackupModule>& removed)
{
    const std::vector<BackupSnapshot> remaining = listSnapshots();
    for (const BackupModule& module : removed)
    {
        bool referenced = false;
        // A folder another snapshot names stays, whatever that snapshot says of the module in it.
        for (const BackupSnapshot& snapshot : remaining)
            for (const BackupModule& other : snapshot.modules)
                referenced = referenced || sameModule(module, other) || lowered(module.file) == lowered(other.file);
        if (referenced)
            continue;
        // A stored text that names no build folder gives no path and is skipped, and the highest
        // build of a module stays even when no snapshot names it.
        const std::optional<std::filesystem::path> folder = buildFolderOf(module.file);
        if (folder && !isInstalledBuild(*folder))
            removeTree(*folder);
    }
}

// Takes the path of a module file and compares its build folder with the ORIG text of each module.
// One match is enough to drop the whole snapshot.
void BackupStore::dropSnapshotsWith(const std::filesystem::path& moduleFile)
{
    const std::lock_guard lock(m_lock);
    const std::u16string folder = lowered(backupFolderText(moduleFile.parent_path()));
    for (const BackupSnapshot& snapshot : listSnapshots())
    {
        for (const BackupModule& module : snapshot.modules)
        {
            if (lowered(module.orig) == folder)
            {
                // Passes true so that only the record goes and the folders stay on disk. The break
                // follows because the snapshot has been removed and its other modules no longer
                // matter.
                removeSnapshot(snapshot.timestamp, true);
                break;
            }
        }
    }
}

// Returns copies read from the document, so the result stays valid when nodes are removed later,
// but does not show such changes.
std::vector<BackupSnapshot> BackupStore::listSnapshots()
{
    const std::lock_guard lock(m_lock);
    std::vector<BackupSnapshot> snapshots;
    xmlstore::XmlNode* root = m_document ? xmlstore::rootElement(*m_document) : nullptr;
    if (root == nullptr)
        return snapshots;
    std::uint64_t cursor = 0;
    while (xmlstore::XmlNode* element = xmlstore::findNextElement(root, kSnapshotName, &cursor))
        snapshots.push_back(readSnapshot(*m_document, element));
    return snapshots;
}

bool BackupStore::isSnapshotDue(std::int32_t days)
{
    const std::lock_guard lock(m_lock);
    if (m_registry == nullptr)
        return false;
    const std::uint32_t last = loadBackupSettings(*m_registry).lastBackupTime;
    // This value means due at once, whatever days says; it has to be tested before the sum below,
    // which would take it for a time far ahead.
    if (last == 0xFFFFFFFFu)
        return true;
    // Widened to 64 bits so that the sum cannot wrap. With a last backup at 1000000 and 7 days the
    // limit is 1604800: at that second a snapshot is due only if none exists, one second later in
    // any case.
    if (static_cast<std::int64_t>(last) + static_cast<std::int64_t>(days) * 86400 >= now())
        return listSnapshots().empty();
    return true;
}

// Looks at both texts of a module, so a folder counts as referenced whether a snapshot names it in
// FILE or in ORIG.
bool BackupStore::referencesFolder(const std::filesystem::path& buildFolder)
{
    const std::lock_guard lock(m_lock);
    const std::u16string text = lowered(backupFolderText(buildFolder));
    for (const BackupSnapshot& snapshot : listSnapshots())
        for (const BackupModule& module : snapshot.modules)
            if (lowered(module.file) == text || lowered(module.orig) == text)
                return true;
    return false;
}

std::optional<std::filesystem::path> BackupStore::buildFolderOf(const std::u16string& relative) const
{
    // The text comes back from a file anyone with access to the download folder could have changed: only two
    // plain names below the modules folder are a build folder.
    std::vector<std::string> parts(1);
    for (const char16_t c : relative)
    {
        // Either slash starts a new part: "tool\12" gives "tool" and "12", while "\12" gives an
        // empty first part and is refused below. After the range test each character is plain
        // ASCII, so the cast to char loses nothing.
        if (c == u'\\' || c == u'/')
            parts.emplace_back();
        else if (c < 0x20 || c > 0x7E || c == u':')
            return std::nullopt;
        else
            parts.back().push_back(static_cast<char>(c));
    }
    if (parts.size() != 2)
        return std::nullopt;
    for (const std::string& part : parts)
        if (part.empty() || part == "." || part == "..")
            return std::nullopt;
    // No part can contain a slash here, so neither can be an absolute path, which operator/ would
    // put in place of the modules folder.
    const std::filesystem::path folder = m_modulesFolder / parts[0] / parts[1];
    std::error_code error;
    // A module folder that is a link would take the deletion elsewhere.
    if (std::filesystem::is_symlink(m_modulesFolder / parts[0], error))
        return std::nullopt;
    return folder;
}

}  // namespace updater
