/*
 * Writes process records as objects into a serializer that the caller owns. There are two shapes:
 * a short one for a process named by an activity entry, and a full one that embeds the short one
 * as its "parent". Members come out in the order of the calls, so moving a call moves the member
 * in the output. The utils helpers for optional values take the member name as an argument, while
 * other members need a writeName call just before their value.
 */
#include "web/serialization/ProcessWriter.h"

#include "common/serialization/ISerializer.h"
#include "common/serialization/OptionalMembers.h"

namespace web
{
// Writes a complete object, so the caller supplies only the position: a member name, as
// serializeApiProcess does with "parent", or an array element.
void serializeActivityProcess(utils::ISerializer& serializer, const da::ActivityProcess& process)
{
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
    utils::writeOptionalNumber(serializer, "integrityLevel", process.integrityLevel);
    serializer.writeName("status");
    serializer.writeNumber(process.status);
    utils::writeOptionalUuid(serializer, "processUuid", process.processUuid);
    utils::writeOptionalUuid(serializer, "computerUuid", process.computerUuid);
    serializer.endObject();
}

void serializeApiProcess(utils::ISerializer& serializer, const da::Process& process)
{
    serializer.beginObject();
    serializer.writeName("processId");
    serializer.writeNumber(process.processId);
    serializer.writeName("cmdLine");
    serializer.writeString(process.commandLine);

    // The record itself is flat; this nested object is assembled here from its module fields. With
    // no loaded modules "loadedModules" is still written, as an empty array.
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
    // The digests are tested by hand because an unknown one drops its member altogether, unlike
    // the optional members further down, which keep their name. The test also has to come before
    // the optional is dereferenced.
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

    utils::writeOptionalNumber(serializer, "integrityLevel", process.integrityLevel);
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
    // The parent is the short record, which has no parent of its own, so the nesting ends after
    // one level.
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
    // From here several output names differ from the field names, as with "cloudVqReputation" and
    // cloudReputation. Renaming a field leaves the output alone; changing the literal changes what
    // readers receive.
    utils::writeOptionalNumber(serializer, "cloudVqReputation", process.cloudReputation);
    utils::writeOptionalNumber(serializer, "cloudVqPopularity", process.cloudPopularity);
    utils::writeOptionalText(serializer, "processSignerName", process.signerName);
    utils::writeOptionalNumber(serializer, "processSignType", process.signType);
    utils::writeOptionalText(serializer, "fileDescription", process.fileDescription);
    utils::writeOptionalUuid(serializer, "processUuid", process.processUuid);
    utils::writeOptionalUuid(serializer, "computerUuid", process.computerUuid);
    serializer.endObject();
}

}  // namespace web
