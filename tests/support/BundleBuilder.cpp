/*
 * Fills one protobuf EventLog step by step and serializes it on request. Strings and paths go into
 * tables whose ids later calls refer to, so a parent path or an image path is added before
 * whatever names it. Each record call appends a new event, so the order of calls is the order in
 * the bundle, while the header setters overwrite a single field and may come at any point, except
 * minPathId(), which shifts path numbering.
 */
#include "support/BundleBuilder.h"

#include "proto/pbEvents/pbEvents.pb.h"

namespace vqtest
{

BundleBuilder::BundleBuilder() : m_log(std::make_unique<pbEvents::EventLog>()) {}

// Defined here because destroying the unique_ptr needs the complete EventLog, which the header
// only forward-declares.
BundleBuilder::~BundleBuilder() = default;

std::uint32_t BundleBuilder::addString(std::string_view utf8)
{
    m_log->add_strings(std::string(utf8));
    // The size after the append is the new id, so ids stay right even when strings were also added
    // through log().
    return static_cast<std::uint32_t>(m_log->strings_size());
}

std::uint32_t BundleBuilder::addPath(std::uint32_t parentId, std::string_view text)
{
    return addPathEntry(parentId, addString(text));
}

std::uint32_t BundleBuilder::addPathEntry(std::optional<std::uint32_t> parentId, std::optional<std::uint32_t> stringId)
{
    pbEvents::PathEntry* entry = m_log->add_pathentries();
    if (parentId)
        entry->set_parentid(*parentId);
    if (stringId)
        entry->set_stringid(*stringId);
    // The counter advances even for an entry with missing fields. Entries added through log()
    // bypass it until minPathId() recounts.
    return m_nextPathId++;
}

BundleBuilder& BundleBuilder::minPathId(std::int32_t value)
{
    m_log->set_minpathid(value);
    // Recounts from the entries already present: with two entries, minPathId(100) makes the next
    // id 102. Ids returned earlier keep their old values, so set this before adding paths.
    m_nextPathId = static_cast<std::uint32_t>(value) + static_cast<std::uint32_t>(m_log->pathentries_size());
    return *this;
}

BundleBuilder& BundleBuilder::buildNumber(std::int32_t value)
{
    m_log->set_buildnumber(value);
    return *this;
}

BundleBuilder& BundleBuilder::useProcessUniqueIdentifier(bool value)
{
    m_log->set_useprocessuniqueidentifier(value);
    return *this;
}

BundleBuilder& BundleBuilder::evaluatedWith(std::int32_t rules, std::int32_t exclusions, std::int32_t safeFlags,
                                            std::int32_t moduleTags)
{
    pbEvents::EventsEvaluatedWith* with = m_log->mutable_eventsevaluatedwith();
    with->set_rulesversion(rules);
    with->set_exclusionsversion(exclusions);
    with->set_safeflagsversion(safeFlags);
    with->set_modulestagsversion(moduleTags);
    return *this;
}

BundleBuilder& BundleBuilder::databaseId(std::string_view value)
{
    m_log->set_databaseid(std::string(value));
    return *this;
}

BundleBuilder& BundleBuilder::bundleUuid(std::string_view sixteenBytes)
{
    // The length is not checked. An id holding zero bytes needs a string_view with an explicit
    // length, as one made from a C string stops at the first zero.
    m_log->set_bundleuuid(std::string(sixteenBytes));
    return *this;
}

BundleBuilder& BundleBuilder::timestamp(std::int64_t seconds, std::int32_t nanos)
{
    auto* time = m_log->add_events()->mutable_timestamp()->mutable_timestamp();
    time->set_seconds(seconds);
    time->set_nanos(nanos);
    return *this;
}

BundleBuilder& BundleBuilder::pid(std::uint32_t pid, std::optional<std::int64_t> uniqueIdentifier)
{
    pbEvents::SetProcessIdRecord* record = m_log->add_events()->mutable_processid();
    record->set_pid(pid);
    if (uniqueIdentifier)
        record->set_processuniqueidentifier(*uniqueIdentifier);
    return *this;
}

BundleBuilder& BundleBuilder::process(std::uint32_t pid, std::uint32_t pathId, std::int64_t startedAtSeconds,
                                      const std::function<void(pbEvents::ProcessRecord&)>& fill)
{
    pbEvents::ProcessRecord* record = m_log->add_events()->mutable_process();
    record->set_pid(pid);
    record->set_pathid(pathId);
    // The hash depends on the pid alone, so two records with the same pid carry the same SHA-1
    // unless `fill` changes it.
    record->mutable_umid()->set_sha1(sha1Of(pid));
    record->mutable_startedat()->mutable_timestamp()->set_seconds(startedAtSeconds);
    if (fill)
        fill(*record);
    return *this;
}

BundleBuilder& BundleBuilder::record(const std::function<void(pbEvents::Event&)>& fill)
{
    // `fill` must hold a callable here; an empty one throws std::bad_function_call, whereas
    // process() skips it.
    fill(*m_log->add_events());
    return *this;
}

std::string BundleBuilder::sha1Of(std::uint32_t seed)
{
    std::string bytes(20, '\0');
    // Seed 1 gives 0x84, 0x95, 0xA6 and so on. Only the low byte is kept, so seeds 256 apart give
    // the same bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((seed * 131 + i * 17 + 1) & 0xFF);
    return bytes;
}

std::string BundleBuilder::sha256Of(std::uint32_t seed)
{
    std::string bytes(32, '\0');
    // Other factors than in sha1Of() keep the two from sharing a prefix for a small seed: seed 1
    // starts 0xC8, 0xE5, 0x02.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((seed * 197 + i * 29 + 3) & 0xFF);
    return bytes;
}

std::uint32_t BundleBuilder::stringCount() const
{
    return static_cast<std::uint32_t>(m_log->strings_size());
}

std::string BundleBuilder::bytes() const
{
    std::string out;
    m_log->SerializePartialToString(&out);
    return out;
}

std::string processWithFileBundle(std::uint32_t pid, std::int64_t startedAt, const std::string& image)
{
    BundleBuilder bundle;
    // Parent 1 lies below the default minimum of 64, so it is a location kind and not an earlier
    // entry. The four paths take ids 64 to 67 in this order, folders before the files that name
    // them as parent.
    const std::uint32_t folder = bundle.addPath(1, "\\Tools");
    const std::uint32_t documents = bundle.addPath(1, "\\Users\\agent");
    const std::uint32_t imagePath = bundle.addPath(folder, "\\" + image);
    const std::uint32_t file = bundle.addPath(documents, "\\notes" + std::to_string(pid) + ".txt");
    bundle.timestamp(startedAt)
        .process(pid, imagePath, startedAt)
        .pid(pid)
        .record([](pbEvents::Event& e) { e.mutable_startprocessrecord()->set_opcode(1); })
        .record([file](pbEvents::Event& e) {
            // Both calls reach the same submessage: the first selects the union case and the
            // second finds it already set.
            e.mutable_fileiocreate()->set_opcode(64);
            e.mutable_fileiocreate()->set_pathid(file);
        });
    return bundle.bytes();
}

}  // namespace vqtest
