#include "web/serialization/ProcessWriter.h"

#include <fmt/format.h>

#include "common/serialization/ISerializer.h"
#include "common/utils/UuidText.h"

namespace web
{
namespace process_writer_detail
{

template <typename T>
void writeOptionalNumber(ISerializer& serializer, const char* name, const std::optional<T>& value)
{
    serializer.writeName(name);
    if (value)
        serializer.writeNumber(*value);
    else
        serializer.writeRaw("null");
}

void writeOptionalText(ISerializer& serializer, const char* name, const std::optional<std::string>& value)
{
    serializer.writeName(name);
    if (value)
        serializer.writeString(*value);
    else
        serializer.writeRaw("null");
}

void writeOptionalUuid(ISerializer& serializer, const char* name, const std::optional<boost::uuids::uuid>& value)
{
    serializer.writeName(name);
    serializer.writeRaw(value ? fmt::format("\"{}\"", utils::toUuidString(*value)) : std::string("null"));
}

}  // namespace process_writer_detail

void serializeActivityProcess(ISerializer& serializer, const da::ActivityProcess& process)
{
    using namespace process_writer_detail;
    serializer.beginObject();
    serializer.writeName("processId");
    serializer.writeNumber(process.processId);
    serializer.writeName("moduleId");
    serializer.writeNumber(process.moduleId);
    serializer.writeName("moduleName");
    serializer.writeString(process.moduleName);
    serializer.writeName("modulePath");
    serializer.writeString(process.modulePath);
    serializer.writeName("systemProcessId");
    serializer.writeNumber(process.systemProcessId);
    writeOptionalNumber(serializer, "integrityLevel", process.integrityLevel);
    serializer.writeName("status");
    serializer.writeNumber(process.status);
    writeOptionalUuid(serializer, "processUuid", process.processUuid);
    writeOptionalUuid(serializer, "computerUuid", process.computerUuid);
    serializer.endObject();
}

void serializeApiProcess(ISerializer& serializer, const da::Process& process)
{
    using namespace process_writer_detail;
    serializer.beginObject();
    serializer.writeName("processId");
    serializer.writeNumber(process.processId);
    serializer.writeName("cmdLine");
    serializer.writeString(process.commandLine);

    serializer.writeName("module");
    serializer.beginObject();
    serializer.writeName("loadedModules");
    serializer.beginArray();
    for (const auto& module : process.loadedModules)
    {
        serializer.nextElement();
        serializer.writeString(module);
    }
    serializer.endArray();
    serializer.writeName("moduleId");
    serializer.writeNumber(process.moduleId);
    serializer.writeName("moduleName");
    serializer.writeString(process.moduleName);
    serializer.writeName("modulePath");
    serializer.writeString(process.modulePath);
    if (process.sha1)
    {
        serializer.writeName("sha1");
        serializer.writeSha1(*process.sha1);
    }
    if (process.sha256)
    {
        serializer.writeName("sha256");
        serializer.writeSha256(*process.sha256);
    }
    serializer.endObject();

    writeOptionalNumber(serializer, "integrityLevel", process.integrityLevel);
    serializer.writeName("status");
    serializer.writeNumber(process.status);
    serializer.writeName("start");
    serializer.writeDateTime(process.start);
    serializer.writeName("end");
    serializer.writeDateTime(process.end);
    serializer.writeName("computerId");
    serializer.writeNumber(process.computerId);
    serializer.writeName("computerName");
    serializer.writeString(process.computerName);
    serializer.writeName("parent");
    serializeActivityProcess(serializer, process.parent);
    serializer.writeName("outboundSize");
    serializer.writeNumber(process.outboundSize);
    serializer.writeName("outboundInterval");
    serializer.writeNumber(process.outboundInterval);
    serializer.writeName("connectionCount");
    serializer.writeNumber(process.connectionCount);
    serializer.writeName("modifiedFilesCount");
    serializer.writeNumber(process.modifiedFilesCount);
    serializer.writeName("modifiedRegKeysCount");
    serializer.writeNumber(process.modifiedRegKeysCount);
    serializer.writeName("executableDrops");
    serializer.writeNumber(process.executableDrops);
    serializer.writeName("sid");
    serializer.writeString(process.sid);
    serializer.writeName("userName");
    serializer.writeString(process.userName);
    serializer.writeName("systemProcessId");
    serializer.writeNumber(process.systemProcessId);
    writeOptionalNumber(serializer, "cloudVqReputation", process.cloudReputation);
    writeOptionalNumber(serializer, "cloudVqPopularity", process.cloudPopularity);
    writeOptionalText(serializer, "processSignerName", process.signerName);
    writeOptionalNumber(serializer, "processSignType", process.signType);
    writeOptionalText(serializer, "fileDescription", process.fileDescription);
    writeOptionalUuid(serializer, "processUuid", process.processUuid);
    writeOptionalUuid(serializer, "computerUuid", process.computerUuid);
    serializer.endObject();
}

}  // namespace web
