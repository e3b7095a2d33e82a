#include "cloud/crashdump/VelmorDumpUploader.h"

#include <openssl/evp.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "cloud/crashdump/MachineIdentifier.h"
#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/http/ProxySettings.h"
#include "common/reporting/IReporting.h"
#include "common/system/ThreadName.h"
#include "common/utils/HexText.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/ProductIdentity.h"

namespace crashdump
{

namespace
{

constexpr std::size_t kDumpChunk = 16'384;
// The maker's upload service is named by the deployment (Common.DumpUploadHost); until then the defaults are
// reserved names that resolve nowhere, so no dump leaves the machine for a host nobody chose.
constexpr const char* kDefaultUploadHost = "crashreport.example";
constexpr const char* kDefaultTestingUploadHost = "crashreport-test.example";
constexpr std::uint16_t kDefaultUploadPort = 443;
constexpr const char* kDefaultUploadPath = "/query/vmsquery.php";

std::string dumpDigestText(const std::array<std::uint8_t, 20>& digest)
{
    if (std::all_of(digest.begin(), digest.end(), [](std::uint8_t b) { return b == 0; }))
        return "<null>";
    return utils::toHexString(digest.data(), digest.size(), false);
}

std::string dumpAttributeNumber(std::uint32_t id, std::uint64_t value)
{
    return fmt::format("ATTR_{:08X}=\"0x{:08X}\"\r\n", id, value);
}

std::string dumpAttributeText(std::uint32_t id, std::string_view value)
{
    return fmt::format("ATTR_{:08X}=\"{}\"\r\n", id, value);
}

// The kernel's release in the packing the service knows from its other clients: major in the low byte,
// minor in the next, the patch level in the high word.
std::uint64_t dumpPackedSystemVersion()
{
    utsname name{};
    if (::uname(&name) != 0)
        return 0;
    unsigned major = 0, minor = 0, patch = 0;
    std::sscanf(name.release, "%u.%u.%u", &major, &minor, &patch);
    return (major & 0xFFu) | ((minor & 0xFFu) << 8) | (static_cast<std::uint64_t>(patch & 0xFFFFu) << 16);
}

struct DumpGzipStream
{
    z_stream stream{};
    bool open = false;
    ~DumpGzipStream()
    {
        if (open)
            deflateEnd(&stream);
    }
};

struct DumpSha1Context
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~DumpSha1Context() { EVP_MD_CTX_free(context); }
};

}  // namespace

VelmorDumpUploader::VelmorDumpUploader(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                       bool testing, std::filesystem::path diagnosticsFolder, utils::ITimeSource& time)
    : m_reporting(reporting),
      m_configuration(configuration),
      m_time(time),
      m_diagnosticsFolder(std::move(diagnosticsFolder)),
      m_machineIdentifier(getMachineIdentifier())
{
    m_target.host = testing ? configuration.getStringAtPath("Common.DumpUploadTestingHost", kDefaultTestingUploadHost)
                            : configuration.getStringAtPath("Common.DumpUploadHost", kDefaultUploadHost);
    m_target.port = configuration.getUShortAtPath("Common.DumpUploadPort", kDefaultUploadPort);
    m_target.path = configuration.getStringAtPath("Common.DumpUploadPath", kDefaultUploadPath);
    m_target.trustedCertificates = configuration.findPathAtPath("Common.DumpUploadTrustedCertificates").value_or("");
    m_target.replyLimits = http::readReplyLimits(configuration, "Common.DumpUploadReplyHeadMaxSize",
                                                 "Common.DumpUploadReplyBodyMaxSize", m_target.replyLimits);
}

VelmorDumpUploader::~VelmorDumpUploader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_condition.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

bool VelmorDumpUploader::isDumpFile(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".mdmp" || extension == ".dmp";
}

std::vector<std::filesystem::path> VelmorDumpUploader::findDumpFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return files;
    for (const auto& entry : entries)
    {
        std::error_code statusError;
        if (entry.is_regular_file(statusError) && isDumpFile(entry.path()))
            files.push_back(entry.path());
    }
    return files;
}

void VelmorDumpUploader::sortNewestFirst(std::vector<std::filesystem::path>& files)
{
    using Time = std::filesystem::file_time_type;
    std::vector<std::pair<std::optional<Time>, std::filesystem::path>> timed;
    for (auto& file : files)
    {
        std::error_code error;
        const Time time = std::filesystem::last_write_time(file, error);
        timed.emplace_back(error ? std::nullopt : std::optional<Time>(time), std::move(file));
    }
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) {
        if (a.first && b.first)
            return *a.first > *b.first;
        return a.first.has_value() && !b.first.has_value();
    });
    files.clear();
    for (auto& entry : timed)
        files.push_back(std::move(entry.second));
}

void VelmorDumpUploader::start()
{
    std::vector<std::filesystem::path> files = findDumpFiles(m_diagnosticsFolder);
    if (files.empty())
        return;
    sortNewestFirst(files);
    processDump(files.front());
    if (files.size() > 1)
    {
        files.erase(files.begin());
        m_worker = std::thread(&VelmorDumpUploader::uploadRemaining, this, std::move(files));
    }
}

void VelmorDumpUploader::uploadRemaining(std::vector<std::filesystem::path> files)
{
    utils::setThreadName(0, "Velmor Dump Upload");
    try
    {
        for (const auto& file : files)
        {
            if (waitForStop(kPauseBetweenDumps))
                return;
            processDump(file);
        }
    }
    catch (...)
    {
        utils::logCaughtException(m_reporting, "Dump upload stopped");
    }
}

bool VelmorDumpUploader::waitForStop(utils::Ticks duration)
{
    if (m_waitHook)
        duration = m_waitHook(duration);
    std::unique_lock lock(m_mutex);
    duration = std::max(duration, utils::Ticks::zero());
    // Measured in ticks, not as a deadline: a service may ask for any number of minutes, and the sum with
    // the steady clock could overflow.
    const auto start = m_time.steadyNow();
    while (!m_stop)
    {
        const auto passed = std::chrono::duration_cast<utils::Ticks>(m_time.steadyNow() - start);
        if (passed >= duration)
            break;
        m_time.wait(lock, m_condition, std::chrono::ceil<std::chrono::milliseconds>(duration - passed));
    }
    return m_stop;
}

bool VelmorDumpUploader::stopRequested()
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

std::optional<VelmorDumpUploader::PreparedDump> VelmorDumpUploader::prepareDump(const std::filesystem::path& dump)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "dmpXXXXXX").string();
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
        return std::nullopt;
    ::close(descriptor);
    PreparedDump prepared;
    prepared.temporaryPath = pattern;
    const auto fail = [&prepared]() -> std::optional<PreparedDump> {
        std::error_code ignored;
        std::filesystem::remove(prepared.temporaryPath, ignored);
        return std::nullopt;
    };

    std::ifstream in(dump, std::ios::binary);
    std::ofstream out(prepared.temporaryPath, std::ios::binary | std::ios::trunc);
    if (!in || !out)
        return fail();
    DumpGzipStream gzip;
    if (deflateInit2(&gzip.stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return fail();
    gzip.open = true;
    DumpSha1Context sha1;
    if (!sha1.context || EVP_DigestInit_ex(sha1.context, EVP_sha1(), nullptr) != 1)
        return fail();

    std::vector<char> input(kDumpChunk);
    std::vector<unsigned char> output(kDumpChunk);
    for (;;)
    {
        in.read(input.data(), static_cast<std::streamsize>(input.size()));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        if (in.bad() || (in.fail() && !in.eof()))
            return fail();
        const bool last = in.eof();
        EVP_DigestUpdate(sha1.context, input.data(), got);
        gzip.stream.next_in = reinterpret_cast<Bytef*>(input.data());
        gzip.stream.avail_in = static_cast<uInt>(got);
        int status = Z_OK;
        do
        {
            gzip.stream.next_out = output.data();
            gzip.stream.avail_out = static_cast<uInt>(output.size());
            status = deflate(&gzip.stream, last ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_ERROR)
                return fail();
            const std::size_t produced = output.size() - gzip.stream.avail_out;
            out.write(reinterpret_cast<const char*>(output.data()), static_cast<std::streamsize>(produced));
            if (!out)
                return fail();
            prepared.compressedSize += produced;
        } while (gzip.stream.avail_out == 0);
        if (last)
        {
            if (status != Z_STREAM_END)
                return fail();
            break;
        }
    }
    out.close();
    if (!out)
        return fail();
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(sha1.context, prepared.digest.data(), &length) != 1 || length != prepared.digest.size())
        return fail();
    return prepared;
}

std::optional<UploadForm> VelmorDumpUploader::buildForm(const PreparedDump& prepared, std::int64_t unixSeconds) const
{
    const std::time_t now = static_cast<std::time_t>(unixSeconds);
    std::tm utc{};
    std::tm local{};
    if (!::gmtime_r(&now, &utc) || !::localtime_r(&now, &local))
        return std::nullopt;

    // No product type on this system: the base value alone.
    std::string attributes = dumpAttributeNumber(0xC4015, 0x203);
    attributes += dumpAttributeNumber(0xC4009, dumpPackedSystemVersion());
    attributes += dumpAttributeNumber(0xC401A, 0);
    attributes += dumpAttributeNumber(0x84008, 0);
    attributes += dumpAttributeText(0x88019, utils::kProductFullVersion);
    attributes += dumpAttributeText(0x88046, m_machineIdentifier);
    attributes += dumpAttributeText(0x88034, utils::productDisplayName());
    attributes += dumpAttributeNumber(0x8200E, 2);
    attributes += dumpAttributeNumber(0x84030, 12);
    attributes += dumpAttributeNumber(0x8B03A, prepared.compressedSize);
    attributes += dumpAttributeText(0x89001, "Korvan Diagnostic file.dmp");

    const auto text = [](const char* name, bool scramble, std::string value) {
        return FormPart{FormPartText, name, scramble, std::move(value), {}};
    };
    UploadForm form;
    form.parts = {
        text("vmc_pversion", false, "6"),
        text("vmc_sversion", false, "64"),
        text("vmc_gmdatetime", true, fmt::format("{:%Y-%m-%d %H:%M:%S}", utc)),
        text("vmc_datetime", false, fmt::format("{:%Y-%m-%d %H:%M:%S}", local)),
        text("datatype", true, "1"),
        text("key", true, "SHA1:" + utils::toHexString(prepared.digest.data(), prepared.digest.size(), true)),
        text("priority", true, "19"),
        text("sessionid", true, "0"),
        text("clientcount", true, "1"),
        text("attributes", true, std::move(attributes)),
    };
    return form;
}

void VelmorDumpUploader::processDump(const std::filesystem::path& dump)
{
    const std::optional<PreparedDump> prepared = prepareDump(dump);
    if (!prepared)
    {
        m_reporting.error("Failed to prepare dump {} for upload", dump.string());
        return;
    }
    if (prepared->compressedSize > kLargeDumpSize)
        m_reporting.debug("File {} could be too big for remote", dump.string());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_time.now().time_since_epoch()).count();
    if (std::optional<UploadForm> form = buildForm(*prepared, seconds))
        sendDump(*form, dump, *prepared);
    std::error_code ignored;
    std::filesystem::remove(prepared->temporaryPath, ignored);
}

bool VelmorDumpUploader::postForm(const UploadForm& form, UploadReply& reply)
{
    const http::ProxySettings proxy = http::readProxySettings(m_configuration, 1);
    std::string replyText;
    if (uploadMultipartForm(m_reporting, m_target, form.parts, true, proxy, kReplyBufferSize, replyText) != 0)
        return false;
    reply = UploadReply{};
    return parseUploadReply(replyText, reply) == 0;
}

void VelmorDumpUploader::sendDump(UploadForm& form, const std::filesystem::path& dump, const PreparedDump& prepared)
{
    const std::string digest = dumpDigestText(prepared.digest);
    bool success = false;
    for (;;)
    {
        if (stopRequested())
            return;
        UploadReply reply;
        if (!postForm(form, reply))
            break;
        if (reply.code == UploadReplySendFile)
        {
            const std::string session = std::to_string(reply.sessionId);
            if (FormPart* part = form.find("sessionid"))
                part->value = session;
            else
                form.parts.push_back(FormPart{FormPartText, "sessionid", true, session, {}});
            form.filePath = prepared.temporaryPath;
            form.parts.push_back(
                FormPart{FormPartFile, "file", true, prepared.temporaryPath.string(), "Korvan Diagnostic file"});
            UploadReply fileReply;
            success = postForm(form, fileReply) && fileReply.code == UploadReplyFileReceived;
            break;
        }
        if (reply.code == UploadReplyBusy)
        {
            // A wait below zero would make a loop of posts; it is taken as no wait given.
            const utils::Ticks wait = reply.waitMinutes > 0 ? reply.waitMinutes * kOneMinute : kPauseBetweenDumps;
            if (waitForStop(wait))
                return;
            continue;
        }
        if (reply.code == UploadReplyAlreadyKnown)
        {
            m_reporting.debug("File {} ({}) was already sent before", dump.string(), digest);
            success = true;
        }
        break;
    }
    if (success)
    {
        m_reporting.info("File {} ({}) successfully processed", dump.string(), digest);
        std::error_code ignored;
        std::filesystem::remove(dump, ignored);
    }
    else
    {
        m_reporting.error("Error while sending file {} ({})", dump.string(), digest);
    }
}

}  // namespace crashdump
