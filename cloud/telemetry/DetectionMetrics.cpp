/*
 * Renders detection details into JSON texts, one self-contained object per detection.
 * toJsonEntries does the work and uses the helpers above it for module hashes, process lists and
 * the further modules' digests. The remaining metric operations are deliberately empty, because
 * the details are neither combined nor kept between runs. Only clone copies the whole state.
 */
#include "cloud/telemetry/DetectionMetrics.h"

#include <optional>
#include <utility>

#include "common/serialization/JsonSerializer.h"
#include "common/utils/UuidText.h"

namespace telemetry
{

namespace
{

// The hashes a module identifier has, each member only when present.
void writeDetectionModuleHashes(utils::ISerializer& writer, const utils::UniqueModuleIdentifier& module)
{
    if (module.sha1)
        writer.writeName("moduleSha1").writeSha1(*module.sha1);
    if (module.sha256)
        writer.writeName("moduleSha256").writeSha256(*module.sha256);
}

// Writes the processes in the order of the vector; an empty vector still gives the member, with an
// empty array.
void writeDetectionProcesses(utils::ISerializer& writer, std::string_view name,
                             const std::vector<da::DetectionProcessTelemetryInfo>& processes)
{
    writer.writeName(name).beginArray();
    for (const da::DetectionProcessTelemetryInfo& process : processes)
    {
        writer.nextElement();
        writer.beginObject();
        writeDetectionModuleHashes(writer, process.moduleHashes);
        writer.writeName("path").writeString(process.path);
        writer.writeName("cmdLine").writeString(process.cmdLine);
        // The cast makes the hash an unsigned 32-bit number, so a signed hash of -1 is written as
        // 4294967295.
        writer.writeName("cmdLineHash").writeNumber(static_cast<std::uint32_t>(process.cmdLineHash));
        writer.endObject();
    }
    writer.endArray();
}

// The further modules' digests of one kind, first then second, each only when present.
template <typename Digest>
void writeDetectionFurtherHashes(utils::ISerializer& writer, std::string_view name,
                                 const std::optional<da::DetectionTelemetryHashes>& hashes,
                                 Digest utils::UniqueModuleIdentifier::*digest,
                                 utils::ISerializer& (utils::ISerializer::*write)(const typename Digest::value_type&))
{
    // The array is opened before the hashes are looked at, so the member is present even when the
    // detection has none. If only the second module has a digest, the array holds that single
    // element, and its position does not tell which module it came from.
    writer.writeName(name).beginArray();
    if (hashes)
        for (const utils::UniqueModuleIdentifier* module : {&hashes->firstModule, &hashes->secondModule})
            if (module->*digest)
            {
                // Called only once a digest is known to exist, so an absent one leaves no gap. The
                // digest pointer picks the field and the write pointer the matching serializer
                // method; both must be for the same digest type.
                writer.nextElement();
                (writer.*write)(*(module->*digest));
            }
    writer.endArray();
}

}  // namespace

DetectionMetrics::DetectionMetrics(std::vector<da::DetectionTelemetryInfo> detections, std::int64_t clientsCount)
    : m_detections(std::move(detections)), m_clientsCount(clientsCount)
{
}

void DetectionMetrics::merge(const MetricInterface&)
{
    // Each collection's details stand alone.
}

std::unique_ptr<MetricInterface> DetectionMetrics::clone() const
{
    // Copies the vector and the count, so the clone does not depend on this object's life.
    return std::make_unique<DetectionMetrics>(*this);
}

void DetectionMetrics::serialize(utils::ISerializer&) const
{
    // Never stored between runs: the details are read again at the next collection.
}

bool DetectionMetrics::fromJson(const utils::JsonValuePtr&)
{
    // Refuses without looking at the value, which matches serialize writing nothing.
    return false;
}

void DetectionMetrics::accept(MetricVisitor&) const {}

// Returns as many texts as there are detections with at least one ancestor: three detections, one
// of them without ancestors, give two texts. The result is empty when there are none.
std::vector<std::string> DetectionMetrics::toJsonEntries(std::string_view name) const
{
    std::vector<std::string> entries;
    for (const da::DetectionTelemetryInfo& detection : m_detections)
    {
        // This check also protects the front() call below, which is undefined on an empty vector.
        if (detection.ancestors.empty())
            continue;
        // A fresh writer per detection keeps every text a complete document of its own.
        utils::JsonSerializer writer(false);
        writer.beginObject();
        writer.writeName(name).beginObject();
        writer.writeName("ruleId").writeString(utils::toUuidString(detection.ruleUuid));
        writer.writeName("ruleName").writeString(detection.ruleName);
        // The first ancestor's module stands for the detection at the top level; the same process
        // appears again in the "ancestors" array.
        writeDetectionModuleHashes(writer, detection.ancestors.front().moduleHashes);
        writer.writeName("eventOperation").writeString(detection.eventOperation);
        // The texts are JSON already; a detection whose event is gone has none.
        writer.writeName("eventArguments");
        if (detection.eventArguments.empty())
            writer.beginArray().endArray();
        else
            writer.writeJsonText(detection.eventArguments);
        // The digests are split by kind into two arrays, so a module with both kinds appears in
        // each of them.
        writeDetectionFurtherHashes(writer, "additionalSha1Hashes", detection.additionalHashes,
                                    &utils::UniqueModuleIdentifier::sha1, &utils::ISerializer::writeSha1);
        writeDetectionFurtherHashes(writer, "additionalSha256Hashes", detection.additionalHashes,
                                    &utils::UniqueModuleIdentifier::sha256, &utils::ISerializer::writeSha256);
        writer.writeName("alarmsCount").writeNumber(detection.alarmsCount);
        writer.writeName("ruleAlarmsCount").writeNumber(detection.ruleAlarmsCount);
        writer.writeName("ruleModuleAlarmsCount").writeNumber(detection.ruleModuleAlarmsCount);
        writer.writeName("hasIncident").writeBool(detection.hasIncident);
        writer.writeName("edrserverModuleBuild").writeNumber(detection.edrserverModuleBuild);
        // The count belongs to the whole collection and is repeated in every text.
        writer.writeName("clientsCount").writeNumber(m_clientsCount);
        writeDetectionProcesses(writer, "ancestors", detection.ancestors);
        writeDetectionProcesses(writer, "children", detection.children);
        // The first call closes the details, the second the outer object that holds them under the
        // metric's name.
        writer.endObject();
        writer.endObject();
        entries.push_back(writer.takeText());
    }
    return entries;
}

}  // namespace telemetry
