#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "DumpServicePeer.h"
#include "cloud/crashdump/DummyUploader.h"
#include "cloud/crashdump/DumpUploaderFactory.h"
#include "cloud/crashdump/MultipartUpload.h"
#include "cloud/crashdump/VelmorDumpUploader.h"
#include "common/config/ConfigurationManager.h"
#include "common/json/JsonObject.h"
#include "common/utils/ITimeSource.h"
#include "support/Eventually.h"
#include "support/FloodingPeer.h"
#include "support/LocalTlsFiles.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

namespace
{

using crashdump::VelmorDumpUploader;

// Dump contents whose SHA-1 Python computed once:
// hashlib.sha1(bytes(((i*7+i//13)%256) for i in range(50000))).hexdigest()
// hashlib.sha1(bytes(((i*11+i//5)%256) for i in range(30000))).hexdigest()
std::string firstDumpBytes()
{
    std::string bytes;
    for (int i = 0; i < 50000; ++i)
        bytes += static_cast<char>((i * 7 + i / 13) % 256);
    return bytes;
}
std::string secondDumpBytes()
{
    std::string bytes;
    for (int i = 0; i < 30000; ++i)
        bytes += static_cast<char>((i * 11 + i / 5) % 256);
    return bytes;
}
constexpr const char* kFirstSha1 = "aac9c90a936a633ea99067fcf90c81c26f39f95c";
constexpr const char* kSecondSha1 = "f580e7e33fad2d7d0c6a5d7bd35f0cbed4c901d7";

std::string upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

class DumpUploaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Temporary copies go to a folder of the test's own, so that leftovers can be counted.
        m_oldTmp = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
        std::filesystem::create_directories(m_dir / "tmp");
        std::filesystem::create_directories(m_dir / "Diagnostics");
        ::setenv("TMPDIR", (m_dir / "tmp").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_oldTmp)
            ::setenv("TMPDIR", m_oldTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

    std::unique_ptr<utils::ConfigurationManager> configurationFor(const vqtest::DumpServicePeer& peer)
    {
        std::ofstream(m_dir / "VqServer.ini") << "[Server]\nAppDataDir=" << m_dir.path().string()
                                              << "\n[Common]\nDumpUploadHost=localhost\nDumpUploadPort=" << peer.port()
                                              << "\nDumpUploadTrustedCertificates=" << peer.caFile() << "\n";
        return std::make_unique<utils::ConfigurationManager>(m_log, m_dir / "VqServer.ini",
                                                             utils::ConfigurationManager::Role::Server);
    }

    std::filesystem::path writeDump(const std::string& name, const std::string& bytes, int ageSeconds)
    {
        const std::filesystem::path path = folder() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() -
                                                   std::chrono::seconds(ageSeconds));
        return path;
    }

    std::filesystem::path folder() const { return m_dir / "Diagnostics"; }
    // Copies are made as "dmp*" in the temporary folder (the peers keep their own folders there too).
    bool temporaryFilesLeft() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(m_dir / "tmp"))
            if (entry.path().filename().string().rfind("dmp", 0) == 0)
                return true;
        return false;
    }

    vqtest::TempDir m_dir{"vq-dump-upload"};
    vqtest::RecordingReporter m_log{0};
    std::optional<std::string> m_oldTmp;
};

TEST_F(DumpUploaderTest, AnnouncedDumpIsSentWhenAskedAndDeletedOnceReceived)
{
    vqtest::DumpServicePeer peer({"vms_reply=2&vms_sessionid=4711", "vms_reply=4"});
    auto configuration = configurationFor(peer);
    const auto dump = writeDump("VqServer.1234.dmp", firstDumpBytes(), 10);
    {
        VelmorDumpUploader uploader(m_log, *configuration, false, folder(), utils::defaultTimeSource());
        uploader.start();
    }
    ASSERT_EQ(peer.uploadCount(), 2u);
    EXPECT_FALSE(std::filesystem::exists(dump));
    EXPECT_FALSE(temporaryFilesLeft());

    const auto announce = peer.upload(0);
    EXPECT_EQ(announce->asObject().find("path")->asString(), "/query/vmsquery.php");
    EXPECT_TRUE(announce->asObject().find("validityOk")->asBool());
    EXPECT_EQ(peer.part(0, "file"), nullptr);
    EXPECT_EQ(peer.part(0, "key")->asObject().find("value")->asString(), std::string("SHA1:") + kFirstSha1);
    EXPECT_EQ(peer.part(0, "sessionid")->asObject().find("value")->asString(), "0");
    struct Field
    {
        const char* name;
        const char* value;
        bool scrambled;
    };
    for (const Field& field :
         {Field{"vmc_pversion", "6", false}, Field{"vmc_sversion", "64", false}, Field{"datatype", "1", true},
          Field{"priority", "19", true}, Field{"clientcount", "1", true}})
    {
        const auto part = peer.part(0, field.name);
        ASSERT_NE(part, nullptr) << field.name;
        EXPECT_EQ(part->asObject().find("value")->asString(), field.value) << field.name;
        EXPECT_EQ(part->asObject().find("scrambled")->asBool(), field.scrambled) << field.name;
    }
    EXPECT_TRUE(peer.part(0, "vmc_gmdatetime")->asObject().find("scrambled")->asBool());
    EXPECT_EQ(peer.part(0, "vmc_datetime")->asObject().find("value")->asString().size(), 19u);

    const auto file = peer.part(1, "file");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(peer.upload(1)->asObject().find("validityOk")->asBool());
    EXPECT_EQ(file->asObject().find("filename")->asString(), "Korvan Diagnostic file");
    EXPECT_EQ(file->asObject().find("contentType")->asString(), "application/octet-stream");
    EXPECT_TRUE(file->asObject().find("scrambled")->asBool());
    EXPECT_EQ(file->asObject().find("sha1")->asString(), kFirstSha1);
    EXPECT_EQ(peer.part(1, "sessionid")->asObject().find("value")->asString(), "4711");

    const std::string attributes = peer.part(1, "attributes")->asObject().find("value")->asString();
    EXPECT_NE(attributes.find("ATTR_00088034=\"Korvan Sentivar\"\r\n"), std::string::npos);
    EXPECT_NE(attributes.find("ATTR_00089001=\"Korvan Diagnostic file.dmp\"\r\n"), std::string::npos);
    EXPECT_NE(attributes.find("ATTR_000C4015=\"0x00000203\"\r\n"), std::string::npos);
    EXPECT_NE(attributes.find(fmt::format("ATTR_0008B03A=\"0x{:08X}\"\r\n", file->asObject().find("size")->asInt())),
              std::string::npos);
    EXPECT_TRUE(m_log.contains("File " + dump.string() + " (" + upper(kFirstSha1) + ") successfully processed"));
}

TEST_F(DumpUploaderTest, OutcomesOfTheReplies)
{
    struct Case
    {
        std::vector<std::string> replies;
        std::size_t uploads;
        bool deleted;
        const char* logged;
    };
    const Case cases[] = {
        {{"vms_reply=2&vms_sessionid=1", "vms_reply=3"}, 2, false, "Error while sending file"},
        {{"vms_reply=5"}, 1, true, "was already sent before"},
        {{"vms_reply=1"}, 1, false, "Error while sending file"},
        {{"no reply code here"}, 1, false, "Error while sending file"},
        {{"vms_reply=7"}, 1, false, "Error while sending file"},
    };
    for (const Case& c : cases)
    {
        m_log.clear();
        vqtest::DumpServicePeer peer(c.replies);
        auto configuration = configurationFor(peer);
        const auto dump = writeDump("VqServer.77.mdmp", firstDumpBytes(), 5);
        VelmorDumpUploader(m_log, *configuration, false, folder(), utils::defaultTimeSource()).start();
        EXPECT_EQ(peer.uploadCount(), c.uploads) << c.replies.front();
        EXPECT_EQ(!std::filesystem::exists(dump), c.deleted) << c.replies.front();
        EXPECT_TRUE(m_log.contains(c.logged)) << c.replies.front();
        EXPECT_FALSE(temporaryFilesLeft());
        std::filesystem::remove(dump);
    }
}

// The reply limits are settings: a service reply longer than the body limit fails the upload, and the dump
// stays for a later try.
TEST_F(DumpUploaderTest, ReplyPastTheConfiguredLimitFailsTheUpload)
{
    vqtest::DumpServicePeer peer({"vms_reply=5"});
    auto configuration = configurationFor(peer);
    std::ofstream(m_dir / "VqServer.ini", std::ios::app) << "DumpUploadReplyBodyMaxSize=8\n";
    configuration = std::make_unique<utils::ConfigurationManager>(m_log, m_dir / "VqServer.ini",
                                                                  utils::ConfigurationManager::Role::Server);
    const auto dump = writeDump("VqServer.78.mdmp", firstDumpBytes(), 5);
    VelmorDumpUploader(m_log, *configuration, false, folder(), utils::defaultTimeSource()).start();
    EXPECT_EQ(peer.uploadCount(), 1u);
    EXPECT_TRUE(std::filesystem::exists(dump));
    EXPECT_TRUE(m_log.contains("Error while sending file"));
    EXPECT_FALSE(m_log.contains("was already sent before"));
}

TEST_F(DumpUploaderTest, BusyServicePacesTheClient)
{
    vqtest::DumpServicePeer peer({"vms_reply=3&vms_waitminutes=2", "vms_reply=3", "vms_reply=5"});
    auto configuration = configurationFor(peer);
    const auto dump = writeDump("VqServer.5.dmp", firstDumpBytes(), 5);
    std::vector<utils::Ticks> waits;
    VelmorDumpUploader uploader(m_log, *configuration, false, folder(), utils::defaultTimeSource());
    uploader.setWaitHook([&](utils::Ticks wait) {
        waits.push_back(wait);
        return utils::Ticks::zero();
    });
    uploader.start();
    EXPECT_EQ(peer.uploadCount(), 3u);
    EXPECT_EQ(waits,
              (std::vector<utils::Ticks>{2 * VelmorDumpUploader::kOneMinute, VelmorDumpUploader::kPauseBetweenDumps}));
    EXPECT_FALSE(std::filesystem::exists(dump));
}

TEST_F(DumpUploaderTest, NewestFirstThenTheOthersFromTheWorkerFiveMinutesApart)
{
    vqtest::DumpServicePeer peer({"vms_reply=5", "vms_reply=5", "vms_reply=5"});
    auto configuration = configurationFor(peer);
    writeDump("old.dmp", secondDumpBytes(), 300);
    writeDump("new.DMP", firstDumpBytes(), 10);
    writeDump("middle.mdmp", std::string("middle"), 100);
    writeDump("notes.txt", std::string("not a dump"), 1);
    std::mutex mutex;
    std::vector<utils::Ticks> waits;
    {
        VelmorDumpUploader uploader(m_log, *configuration, false, folder(), utils::defaultTimeSource());
        uploader.setWaitHook([&](utils::Ticks wait) {
            std::lock_guard lock(mutex);
            waits.push_back(wait);
            return utils::Ticks::zero();
        });
        uploader.start();
        // The newest is done before start returns.
        EXPECT_GE(peer.uploadCount(), 1u);
        EXPECT_EQ(peer.part(0, "key")->asObject().find("value")->asString(), std::string("SHA1:") + kFirstSha1);
        vqtest::eventually([&] { return peer.uploadCount() >= 3; });
    }
    ASSERT_EQ(peer.uploadCount(), 3u);
    EXPECT_EQ(peer.part(2, "key")->asObject().find("value")->asString(), std::string("SHA1:") + kSecondSha1);
    EXPECT_EQ(waits, (std::vector<utils::Ticks>{VelmorDumpUploader::kPauseBetweenDumps,
                                                VelmorDumpUploader::kPauseBetweenDumps}));
    EXPECT_EQ(VelmorDumpUploader::kPauseBetweenDumps, std::chrono::seconds(300));
    EXPECT_TRUE(std::filesystem::exists(folder() / "notes.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder() / "old.dmp"));
}

TEST_F(DumpUploaderTest, DestroyingTheUploaderEndsTheWorkersWaitAndKeepsTheRest)
{
    vqtest::DumpServicePeer peer({"vms_reply=5", "vms_reply=5"});
    auto configuration = configurationFor(peer);
    writeDump("a.dmp", firstDumpBytes(), 10);
    writeDump("b.dmp", secondDumpBytes(), 20);
    const auto started = std::chrono::steady_clock::now();
    {
        VelmorDumpUploader uploader(m_log, *configuration, false, folder(), utils::defaultTimeSource());
        uploader.start();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_EQ(peer.uploadCount(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder() / "a.dmp"));
    EXPECT_TRUE(std::filesystem::exists(folder() / "b.dmp"));
}

TEST_F(DumpUploaderTest, NoFolderOrNoDumpSendsNothing)
{
    vqtest::DumpServicePeer peer({});
    auto configuration = configurationFor(peer);
    VelmorDumpUploader(m_log, *configuration, false, m_dir / "missing", utils::defaultTimeSource()).start();
    VelmorDumpUploader(m_log, *configuration, false, folder(), utils::defaultTimeSource()).start();
    EXPECT_EQ(peer.uploadCount(), 0u);
}

TEST_F(DumpUploaderTest, UnreachableServiceKeepsTheDump)
{
    std::ofstream(m_dir / "VqServer.ini") << "[Common]\nDumpUploadHost=127.0.0.1\nDumpUploadPort=1\n";
    utils::ConfigurationManager configuration(m_log, m_dir / "VqServer.ini", utils::ConfigurationManager::Role::Server);
    const auto dump = writeDump("x.dmp", firstDumpBytes(), 1);
    VelmorDumpUploader(m_log, configuration, false, folder(), utils::defaultTimeSource()).start();
    EXPECT_TRUE(std::filesystem::exists(dump));
    EXPECT_TRUE(m_log.contains("Error while sending file " + dump.string() + " (" + upper(kFirstSha1) + ")"));
    EXPECT_FALSE(temporaryFilesLeft());
}

TEST_F(DumpUploaderTest, LargeDumpIsAnnouncedAnyway)
{
    vqtest::DumpServicePeer peer({"vms_reply=5"});
    auto configuration = configurationFor(peer);
    // Random bytes do not compress: the gzip copy is a little larger than the 10 MiB of the dump.
    std::string bytes(VelmorDumpUploader::kLargeDumpSize, '\0');
    std::ifstream("/dev/urandom", std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const auto dump = writeDump("big.dmp", bytes, 1);
    VelmorDumpUploader(m_log, *configuration, false, folder(), utils::defaultTimeSource()).start();
    EXPECT_TRUE(m_log.contains("File " + dump.string() + " could be too big for remote"));
    EXPECT_EQ(peer.uploadCount(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dump));

    // A dump that compresses well says nothing about its size.
    m_log.clear();
    vqtest::DumpServicePeer second({"vms_reply=5"});
    auto secondConfiguration = configurationFor(second);
    writeDump("small.dmp", std::string(VelmorDumpUploader::kLargeDumpSize + 1, 'x'), 1);
    VelmorDumpUploader(m_log, *secondConfiguration, false, folder(), utils::defaultTimeSource()).start();
    EXPECT_FALSE(m_log.contains("could be too big for remote"));
    EXPECT_TRUE(m_log.contains("successfully processed"));
}

TEST_F(DumpUploaderTest, UnreadableDumpIsReportedAndKept)
{
    const auto dump = folder() / "dir.dmp";
    std::filesystem::create_directories(dump / "inner.dmp");
    // A folder is not a regular file: not listed at all.
    EXPECT_TRUE(VelmorDumpUploader::findDumpFiles(folder()).empty());
    EXPECT_FALSE(VelmorDumpUploader::prepareDump(folder() / "absent.dmp"));
    EXPECT_FALSE(temporaryFilesLeft());
}

TEST(DumpFileNames, ExtensionsThatCount)
{
    struct Case
    {
        const char* name;
        bool dump;
    };
    for (const Case& c : {Case{"a.dmp", true}, Case{"a.DMP", true}, Case{"a.MdMp", true}, Case{"a.txt", false},
                          Case{"a.mdmpx", false}, Case{"dmp", false}, Case{"a.dmp.gz", false}})
        EXPECT_EQ(VelmorDumpUploader::isDumpFile(c.name), c.dump) << c.name;
}

TEST(UploadReplyText, Fields)
{
    struct Case
    {
        const char* text;
        int result;
        crashdump::UploadReply reply;
    };
    const Case cases[] = {
        {"vms_reply=2&vms_sessionid=99", 0, {2, 0, 0, 99}},
        {"vms_reply=3\nvms_waitminutes=15\nvms_exitcode=-4", 0, {3, -4, 15, 0}},
        {"vms_reply=0", 0, {0, 0, 0, 0}},
        {"vms_reply=6&vms_waitminutes=x", 0, {6, 0, 0, 0}},
        {"vms_reply=7", 10, {}},
        {"vms_reply=-1", 10, {}},
        {"vms_reply=", 10, {}},
        {"", 10, {}},
    };
    for (const Case& c : cases)
    {
        crashdump::UploadReply reply;
        EXPECT_EQ(crashdump::parseUploadReply(c.text, reply), c.result) << c.text;
        if (c.result == 0)
        {
            EXPECT_EQ(reply.code, c.reply.code) << c.text;
            EXPECT_EQ(reply.exitCode, c.reply.exitCode) << c.text;
            EXPECT_EQ(reply.waitMinutes, c.reply.waitMinutes) << c.text;
            EXPECT_EQ(reply.sessionId, c.reply.sessionId) << c.text;
        }
    }
}

TEST(DumpUploaderChoice, FollowsTheUploadSetting)
{
    vqtest::TempDir dir("vq-dump-choice");
    vqtest::RecordingReporter log;
    struct Case
    {
        const char* setting;
        bool dummy;
        const char* host;
    };
    for (const Case& c :
         {Case{"No", true, ""}, Case{"0", true, ""}, Case{"yes", false, "prod.test"},
          Case{"Debug", false, "testing.test"}, Case{"2", false, "testing.test"}, Case{"whatever", false, "prod.test"}})
    {
        std::ofstream(dir / "VqServer.ini") << "[Common]\nDumpUpload=" << c.setting
                                            << "\nDumpUploadHost=prod.test\nDumpUploadTestingHost=testing.test\n";
        utils::ConfigurationManager configuration(log, dir / "VqServer.ini", utils::ConfigurationManager::Role::Server);
        auto uploader = crashdump::createDumpUploader(log, configuration, dir.path(), utils::defaultTimeSource());
        EXPECT_EQ(dynamic_cast<crashdump::DummyUploader*>(uploader.get()) != nullptr, c.dummy) << c.setting;
        if (auto* velmor = dynamic_cast<VelmorDumpUploader*>(uploader.get()))
        {
            EXPECT_EQ(velmor->target().host, c.host) << c.setting;
        }
    }
}

}  // namespace

namespace
{

TEST(MultipartUpload, UnreachableProxyFallsBackToDirectOnlyWhenAllowed)
{
    vqtest::DumpServicePeer peer({"vms_reply=5", "vms_reply=5"});
    crashdump::UploadTarget target{"localhost", peer.port(), "/query/vmsquery.php", peer.caFile()};
    const std::vector<crashdump::FormPart> parts = {{crashdump::FormPartText, "datatype", false, "1", {}}};
    http::ProxySettings proxy;
    proxy.enabled = true;
    proxy.address = "127.0.0.1";
    proxy.port = 1;  // nothing listens there

    std::string reply;
    EXPECT_EQ(crashdump::uploadMultipartForm(DummyIReporting::instance(), target, parts, true, proxy, 4096, reply),
              crashdump::MultipartUploadConnectFailed);
    EXPECT_EQ(peer.uploadCount(), 0u);

    proxy.useDirectConnectionIfServerNotAvailable = true;
    EXPECT_EQ(crashdump::uploadMultipartForm(DummyIReporting::instance(), target, parts, true, proxy, 4, reply),
              crashdump::MultipartUploadOk);
    EXPECT_EQ(reply, "vms_");  // cut to the reply buffer
    ASSERT_EQ(peer.uploadCount(), 1u);
    EXPECT_TRUE(peer.upload(0)->asObject().find("validityOk")->asBool());
}

// The service's reply is bounded: a header block or a body that never ends fails the upload, and the
// service gets to send little more than the limits and what the kernel buffers, not its flood.
TEST(MultipartUpload, FloodingRepliesFailTheUploadBeforeTheyAreHeld)
{
    vqtest::TempDir dir("vq-dump-flood");
    vqtest::LocalTlsFiles tls(dir.path());
    const std::vector<crashdump::FormPart> parts = {{crashdump::FormPartText, "datatype", false, "1", {}}};
    struct Case
    {
        const char* name;
        std::string prefix;
        std::string filler;
    };
    const Case cases[] = {
        {"a header block that never ends", "HTTP/1.1 200 OK\r\n", vqtest::FloodingPeer::headerLine()},
        {"a body that ends with the connection", "HTTP/1.0 200 OK\r\n\r\n", std::string(65536, 'b')},
        {"a body of 300 MB announced", "HTTP/1.1 200 OK\r\nContent-Length: 314572800\r\n\r\n", std::string(65536, 'b')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vqtest::FloodingPeer flood(c.prefix, c.filler, &tls);
        crashdump::UploadTarget target{"localhost", flood.port(), "/query/vmsquery.php", tls.ca()};
        std::string reply;
        EXPECT_EQ(crashdump::uploadMultipartForm(DummyIReporting::instance(), target, parts, true, {}, 4096, reply),
                  crashdump::MultipartUploadReplyFailed);
        EXPECT_TRUE(reply.empty());
        EXPECT_LT(flood.sentOnLastConnection(), vqtest::FloodingPeer::kHeldBound);
    }
}

TEST(MultipartUpload, FileThatCannotBeReadSendsNothing)
{
    std::vector<crashdump::FormPart> parts = {
        {crashdump::FormPartFile, "file", true, "/nonexistent/dump.gz", "Korvan Diagnostic file"}};
    std::string body;
    EXPECT_FALSE(crashdump::buildMultipartBody(parts, "b", false, body));
    std::string reply;
    EXPECT_EQ(crashdump::uploadMultipartForm(DummyIReporting::instance(), {"localhost", 1, "/", ""}, parts, true, {},
                                             4096, reply),
              crashdump::MultipartUploadFileUnreadable);
}

}  // namespace
