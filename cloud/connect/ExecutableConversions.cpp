/*
 * Turns the JSON objects that describe modules in a public API reply into the connect API's
 * executable messages. A list reply is walked element by element, and each module first has its
 * file format settled, because that choice decides which signature and version fields are filled;
 * the members that do not depend on the format follow. Optional members are looked up through one
 * helper that treats absent and null alike, so neither overwrites a field. The functions keep no
 * state between calls, and a member of the wrong kind ends the conversion with an exception.
 */
#include "cloud/connect/ExecutableConversions.h"

#include <ctime>
#include <string>

#include <fmt/format.h>

#include "cloud/connect/DetectionConversions.h"
#include "cloud/connect/NumericIdUuid.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/utils/DateTimeText.h"
#include "common/utils/UuidText.h"

namespace vq::server::connect_integration
{

namespace
{

namespace am1 = korvan::quillet::application_management::v1;

// The member when it is present and not null.
const utils::JsonValue* counted(const utils::JsonObject& object, const char* name)
{
    // Three cases give nullptr: no such name, an empty pointer stored under it, and a JSON null.
    // The returned pointer is owned by the object, so it must not outlive it.
    const auto found = object.members().find(name);
    if (found == object.members().end() || !found->second || found->second->isNull())
        return nullptr;
    return found->second.get();
}

// Calls the setter only when the member counts, so a protobuf field with presence stays unset
// instead of becoming an empty string. An empty string in the JSON still reaches the setter.
template <typename Setter>
void readString(const utils::JsonObject& object, const char* name, Setter set)
{
    if (const utils::JsonValue* value = counted(object, name))
        set(value->asString());
}

// The reply gives only a signer's name, so the signature gets a chain of a single certificate with
// that name as its issuer.
am1::CodeSignature signerSignature(const std::string& signer)
{
    am1::CodeSignature signature;
    signature.add_certificate_chain()->set_issuer_common_name(signer);
    return signature;
}

// Absent, null and any number other than 1 all give false.
bool isOne(const utils::JsonObject& object, const char* name)
{
    const utils::JsonValue* value = counted(object, name);
    return value && value->asInt() == 1;
}

// The flags are tested in a fixed order and the first that is 1 wins: with both "isElf" and "isPe"
// at 1 the result is ELF. With none set the format is unspecified.
am1::ExecutableFileFormat fileFormatOf(const utils::JsonObject& object)
{
    if (isOne(object, "isElf"))
        return am1::EXECUTABLE_FILE_FORMAT_ELF;
    if (isOne(object, "isMacho"))
        return am1::EXECUTABLE_FILE_FORMAT_MACHO;
    if (isOne(object, "isPe"))
        return am1::EXECUTABLE_FILE_FORMAT_PE;
    return am1::EXECUTABLE_FILE_FORMAT_UNSPECIFIED;
}

void fillPeVersionInfo(const utils::JsonObject& object, am1::Executable& executable)
{
    // Taking the mutable pointer creates the submessage, so a PE file has version info even when
    // none of its strings is present.
    am1::PeVersionInfo* info = executable.mutable_pe_version_info();
    readString(object, "fileVersion", [&](std::string v) { info->set_file_version(std::move(v)); });
    readString(object, "fileDescription", [&](std::string v) { info->set_file_description(std::move(v)); });
    readString(object, "companyName", [&](std::string v) { info->set_company_name(std::move(v)); });
    readString(object, "productName", [&](std::string v) { info->set_product_name(std::move(v)); });
    readString(object, "productVersion", [&](std::string v) { info->set_product_version(std::move(v)); });
    readString(object, "internalName", [&](std::string v) { info->set_internal_name(std::move(v)); });
    readString(object, "originalFileName", [&](std::string v) { info->set_original_file_name(std::move(v)); });
}

// Must run on the same JSON object as the rest of makeExecutable. An ELF or unspecified file gets
// its format here and nothing more.
void fillFormatDetails(const utils::JsonObject& object, am1::Executable& executable)
{
    executable.set_file_format(fileFormatOf(object));
    if (executable.file_format() == am1::EXECUTABLE_FILE_FORMAT_PE)
    {
        // The original file name is used twice for a PE file: here as the library id and again in
        // the version info.
        readString(object, "originalFileName", [&](std::string v) { executable.set_library_id(std::move(v)); });
        readString(object, "signer", [&](std::string v) { *executable.add_signatures() = signerSignature(v); });
        fillPeVersionInfo(object, executable);
    }
    else if (executable.file_format() == am1::EXECUTABLE_FILE_FORMAT_MACHO)
    {
        am1::MachoSignature* macho = executable.mutable_macho_signature();
        readString(object, "signatureId", [&](std::string v) { macho->set_code_identifier(std::move(v)); });
        readString(object, "userId", [&](std::string v) { macho->set_team_identifier(std::move(v)); });
        // The members are signatureCn1 to signatureCn5. Each one present adds a signature of its
        // own, in number order, and a gap is skipped: with 1 and 3 set, the executable has two
        // signatures. The formatted name is a temporary that lives until readString returns, which
        // is long enough for its c_str().
        for (int i = 1; i <= 5; ++i)
            readString(object, fmt::format("signatureCn{}", i).c_str(),
                       [&](std::string v) { *executable.add_signatures() = signerSignature(v); });
    }
}

}  // namespace

std::optional<google::protobuf::Timestamp> parseIsoTimestamp(std::string_view text)
{
    std::tm time{};
    if (!utils::parseDateTime(text, time, true))
        return std::nullopt;
    // The conversion can fail even for text that parsed, hence the second check. For
    // "2024-01-02T03:04:05" the result is 1704164645 seconds; with "+01:30" appended it is 5400
    // less, 1704159245.
    const std::optional<std::int64_t> seconds = utcSecondsOf(time);
    if (!seconds)
        return std::nullopt;
    google::protobuf::Timestamp timestamp;
    timestamp.set_seconds(*seconds);
    timestamp.set_nanos(0);
    return timestamp;
}

am1::Executable makeExecutable(const utils::JsonValuePtr& module)
{
    const utils::JsonObject& object = module->asObject();
    am1::Executable executable;
    fillFormatDetails(object, executable);
    readString(object, "sha1", [&](std::string v) { executable.set_hash_sha1(std::move(v)); });
    readString(object, "sha256", [&](std::string v) { executable.set_hash_sha2_256(std::move(v)); });
    readString(object, "md5", [&](std::string v) { executable.set_hash_md5(std::move(v)); });
    // The product, description, company and version strings are set here for every format; for a
    // PE file they are also in its version info.
    readString(object, "productName", [&](std::string v) { executable.set_application_display_name(std::move(v)); });
    readString(object, "productVersion", [&](std::string v) { executable.set_application_version_name(std::move(v)); });
    readString(object, "fileDescription", [&](std::string v) { executable.set_description(std::move(v)); });
    readString(object, "companyName", [&](std::string v) { executable.set_developer_display_name(std::move(v)); });
    readString(object, "name", [&](std::string v) { executable.set_display_name(std::move(v)); });
    readString(object, "packerName", [&](std::string v) { executable.set_packer_name(std::move(v)); });
    readString(object, "sfxName", [&](std::string v) { executable.set_sfx_type_name(std::move(v)); });
    readString(object, "fileVersion", [&](std::string v) { executable.set_version_name(std::move(v)); });
    if (const utils::JsonValue* count = counted(object, "computersCount"))
        executable.set_devices_count(static_cast<std::uint32_t>(count->asInt()));
    if (const utils::JsonValue* size = counted(object, "fileSize"))
        executable.set_file_size(size->asUInt64());
    // The flag may come as a number or as a boolean, so the kind is checked before reading: 0 is
    // false and any other number is true.
    if (const utils::JsonValue* blocked = counted(object, "blocked"))
        executable.set_is_blocked(blocked->kind() == utils::JsonValue::Int ? blocked->asInt() != 0 : blocked->asBool());
    // Text that is not a date leaves the time unset and does not fail the whole module; the check
    // comes before mutable_first_occur_time(), which would otherwise create an empty timestamp.
    readString(object, "firstSeen", [&](const std::string& v) {
        if (const auto time = parseIsoTimestamp(v))
            *executable.mutable_first_occur_time() = *time;
    });
    readString(object, "lastExecuted", [&](const std::string& v) {
        if (const auto time = parseIsoTimestamp(v))
            *executable.mutable_last_execute_time() = *time;
    });
    readString(object, "tags", [&](const std::string& tags) {
        constexpr std::string_view kSeparator = "&#1;";
        std::size_t start = 0;
        // Splits on the separator and drops empty pieces: "a&#1;&#1;b" gives "a" and "b". After a
        // trailing separator start equals the size, which substr still accepts, and the empty last
        // piece is dropped.
        while (start <= tags.size())
        {
            const std::size_t end = tags.find(kSeparator, start);
            const std::string piece = tags.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!piece.empty())
                executable.add_tags(piece);
            if (end == std::string::npos)
                break;
            start = end + kSeparator.size();
        }
    });
    // Created for every module, so the findings are present even when none of the three members
    // below is.
    am1::RepunetFindings* findings = executable.mutable_repunet_findings();
    // The reply holds tenths: 73 becomes 7.3. Dividing by 10.0 keeps the fraction that integer
    // division would lose.
    if (const utils::JsonValue* popularity = counted(object, "RpPopularity"))
        findings->set_popularity(static_cast<double>(popularity->asInt()) / 10.0);
    if (const utils::JsonValue* reputation = counted(object, "RpReputation"))
        findings->set_reputation(static_cast<double>(reputation->asInt()) / 10.0);
    if (const utils::JsonValue* age = counted(object, "RpAge"))
        findings->set_age_days(static_cast<std::uint32_t>(age->asInt()));
    // Unlike the members above, the id is required, so it is read with get() and not through
    // counted(). The UUID is derived from the number together with the Executable kind.
    const utils::JsonValuePtr id = utils::JsonObject::get(module, "id");
    executable.set_uuid(utils::toUuidString(idToUuid(id->asInt(), NumericIdKind::Executable)));
    return executable;
}

void fillExecutablesFromJson(am1::ListExecutablesResponse& response, const utils::JsonValuePtr& reply)
{
    const utils::JsonValuePtr value = utils::JsonObject::get(reply, "value");
    // An exception from one module leaves the executables before it in the response. The right
    // side is evaluated first, so the failing module adds no blank entry.
    for (const utils::JsonValuePtr& module : value->asArray().elements())
        *response.add_executables() = makeExecutable(module);
}

}  // namespace vq::server::connect_integration
