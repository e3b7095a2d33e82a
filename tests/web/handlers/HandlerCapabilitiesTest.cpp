/*
 * Checks the helpers that handlers are built from: the supply of data areas per request, user
 * languages, error replies, tagging of objects and the task that resolves detections of an
 * exclusion. The data area tests count the objects a factory makes and compare the cores behind
 * the areas, which shows whether areas share an object and in which language it was made. Fakes
 * handed over with give() must be returned as they are, without adding to that count. The
 * remaining tests script or record the calls to an area and look at the result and the log.
 */
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/json/JsonObject.h"
#include "common/localization/LocalizedString.h"
#include "common/utils/UuidText.h"
#include "db/access/DataAccessArea.h"
#include "db/access/DataAccessCore.h"
#include "db/access/Exclusion.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IDatabaseServerData.h"
#include "db/access/IObjectTagsData.h"
#include "db/access/IPurgeData.h"
#include "db/access/IStoredRulesData.h"
#include "support/FakeConfigurationData.h"
#include "support/FakeDataAccessFactory.h"
#include "support/FakeObjectTagsData.h"
#include "support/FakeSqlStatementsHandler.h"
#include "support/FakeStoredRulesData.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "tests/support/RealTime.h"
#include "web/fakes/WebFakes.h"
#include "web/handlers/ErrorReply.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/HandlerCapabilityRuleHelper.h"
#include "web/handlers/HandlerCapabilityTranslator.h"
#include "web/handlers/HandlerData.h"

namespace
{

// The language is a public field, so a test can change it between two calls and see whether it is
// read anew.
class HandlerCapabilitiesUsers : public web::IUserProfileSource
{
public:
    std::string getUserName(const jwt::Token&) override { return "Alice"; }
    std::int32_t getLanguage(const jwt::Token&) override { return language; }

    std::int32_t language = 4;
};

// Data areas made as the application makes them, over no connections: these tests check which objects are
// made and in which language, never what they read.
class HandlerCapabilitiesDatabase : public vqtest::FakeDataAccessFactory
{
public:
    // The base is constructed before catalogue and log, so its constructor may do no more than
    // keep the references it gets here.
    HandlerCapabilitiesDatabase() : vqtest::FakeDataAccessFactory(nullptr, catalogue, log) {}

    vqtest::FakeSqlStatementsHandler catalogue;
    vqtest::RecordingReporter log;
};

// The tags area whose tag attachment fails for one object, as a lost row would; keeps the
// attachments that took as the object_tags rows would read: object, object type, tag.
class HandlerCapabilitiesFailingTags : public vqtest::FakeObjectTagsData
{
public:
    explicit HandlerCapabilitiesFailingTags(std::int64_t failingId) : m_failingId(failingId) {}

    // The attempt is noted before the failure is decided, so attempted lists the failing object
    // too while attached holds only what took. With two tags an object would give two lines in
    // attached.
    bool attachTagsToObject(const std::vector<std::string>& tags, std::int64_t objectId, ah::DatabaseObjectType type,
                            const da::AuditActor*) override
    {
        attempted.push_back(objectId);
        if (objectId == m_failingId)
            return false;
        for (const std::string& tag : tags)
            attached.push_back(std::to_string(objectId) + "\t" + std::to_string(static_cast<int>(type)) + "\t" + tag);
        return true;
    }

    std::vector<std::int64_t> attempted;
    std::vector<std::string> attached;

private:
    std::int64_t m_failingId;
};

// The core an area works on.
template <class Area>
const da::DataAccessCore* coreOf(const std::shared_ptr<Area>& area)
{
    // Areas of different interfaces can't be compared by pointer, but the address of the core
    // behind them can. The area must not be null, and one that is no DataAccessArea makes the cast
    // throw std::bad_cast.
    return &dynamic_cast<const da::DataAccessArea&>(*area).core();
}

// The areas the tests below name.
using Data = web::HandlerData<da::IDatabaseServerData, da::IConfigurationData, da::IPurgeData>;

class HandlerCapabilitiesFixture : public ::testing::Test
{
protected:
    // Each test gets its own factory, so created counts the objects of that test alone.
    std::unique_ptr<HandlerCapabilitiesDatabase> database = std::make_unique<HandlerCapabilitiesDatabase>();

    vqtest::RecordingReporter log;
    HandlerCapabilitiesUsers users;
    jwt::Token alice{webtest::userToken(webtest::aliceUuid)};
};

// The user's language is changed from 4 to 3 between two calls on one capability. The first object
// keeps 4 and the second has 3, so the language is looked up per call and not when the capability
// is made.
TEST_F(HandlerCapabilitiesFixture, DataAccessReadsInTheCallersLanguage)
{
    Data capability(da::supplyDataInLanguage(*database), users);
    // Read after the capability is made, so that the difference covers the createData calls only.
    const int before = database->created.load();
    const std::shared_ptr<da::IDatabaseServerData> first = capability.createData<da::IDatabaseServerData>(alice);
    users.language = 3;
    const std::shared_ptr<da::IDatabaseServerData> second = capability.createData<da::IDatabaseServerData>(alice);
    EXPECT_EQ(database->created.load(), before + 2);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(coreOf(first)->languageId(), 4);
    EXPECT_EQ(coreOf(second)->languageId(), 3);
}

// The areas a handler names are views of one object per request, made in the caller's language.
TEST_F(HandlerCapabilitiesFixture, AreasOfOneRequestShareOneObject)
{
    Data capability(da::supplyDataInLanguage(*database), users);
    const int before = database->created.load();
    const auto [configuration, server] = capability.createData<da::IConfigurationData, da::IDatabaseServerData>(alice);
    // Two areas were asked for in one call, yet the count rises by one. The separate call further
    // down adds the second object.
    EXPECT_EQ(database->created.load(), before + 1);
    ASSERT_TRUE(configuration && server);
    EXPECT_EQ(coreOf(configuration), coreOf(server));
    EXPECT_EQ(coreOf(configuration)->languageId(), 4);

    users.language = 3;
    const std::shared_ptr<da::IConfigurationData> single = capability.createData<da::IConfigurationData>(alice);
    EXPECT_EQ(database->created.load(), before + 2);
    EXPECT_EQ(coreOf(single)->languageId(), 3);
}

// A test's fakes answer for their areas and the factory makes nothing for them; the other areas of the
// same request still come from the factory.
TEST_F(HandlerCapabilitiesFixture, GivenAreasAnswerWithoutTheFactory)
{
    const auto fake = std::make_shared<vqtest::FakeConfigurationData>();
    fake->script.answer("getConfigValue", std::optional<std::string>("dark"));
    // The source is real here as well, so an area taken from it by mistake would show in the
    // count.
    Data capability(da::supplyDataInLanguage(*database), users);
    capability.give<da::IConfigurationData>(fake);
    const int before = database->created.load();

    const std::shared_ptr<da::IConfigurationData> configuration = capability.createData<da::IConfigurationData>(alice);
    EXPECT_EQ(configuration, fake);
    EXPECT_EQ(configuration->getConfigValue("theme"), std::optional<std::string>("dark"));
    EXPECT_EQ(fake->script.calls(), std::vector<std::string>{"getConfigValue"});
    // A request served wholly by fakes makes no object. The mixed request below adds exactly one,
    // for the server area.
    EXPECT_EQ(database->created.load(), before);

    const auto [given, server] = capability.createData<da::IConfigurationData, da::IDatabaseServerData>(alice);
    EXPECT_EQ(given, fake);
    EXPECT_NE(coreOf(server), nullptr);
    EXPECT_EQ(database->created.load(), before + 1);
}

// Without a token the areas come in the database's default language, still one object per call, and given
// areas still answer for themselves.
TEST_F(HandlerCapabilitiesFixture, DefaultLanguageAreasShareOneObjectAndKeepTheFactorysLanguage)
{
    const auto fake = std::make_shared<vqtest::FakeConfigurationData>();
    Data capability(da::supplyDataInLanguage(*database), users);
    capability.give<da::IConfigurationData>(fake);
    // Asking the factory for its default language makes an object too, which is why before is read
    // after this line.
    const int defaultLanguage = database->create().core().languageId();
    // The user's language is set to differ from the default, so an area made in the user's
    // language by mistake would fail the check below.
    users.language = defaultLanguage + 1;
    const int before = database->created.load();

    const auto [server, storage, configuration] =
        capability.createDefaultLanguageData<da::IDatabaseServerData, da::IPurgeData, da::IConfigurationData>();
    // Three areas were asked for: the fake covers one, and the other two share a single new
    // object.
    EXPECT_EQ(database->created.load(), before + 1);
    ASSERT_TRUE(server && storage);
    EXPECT_EQ(coreOf(server), coreOf(storage));
    EXPECT_EQ(coreOf(server)->languageId(), defaultLanguage);
    EXPECT_EQ(configuration, fake);

    EXPECT_EQ(capability.createDefaultLanguageData<da::IConfigurationData>(), fake);
    EXPECT_EQ(database->created.load(), before + 1);
}

// A part of a handler that calls fewer areas sees the same fakes and the same source; work queued for later
// gets the given object, or new objects of the source, without the handler.
TEST_F(HandlerCapabilitiesFixture, ANarrowerSetKeepsTheGivenAreasAndTheSource)
{
    const auto fake = std::make_shared<vqtest::FakeConfigurationData>();
    Data capability(da::supplyDataInLanguage(*database), users);
    capability.give<da::IConfigurationData>(fake);

    // Both narrower sets are converted from the full one after the fake was given. The first
    // carries the fake along; the second doesn't name that area, so it has nothing given and falls
    // back to the source.
    const web::HandlerData<da::IConfigurationData> configurationOnly = capability;
    EXPECT_EQ(configurationOnly.createData<da::IConfigurationData>(alice), fake);
    const web::HandlerData<da::IDatabaseServerData> serverOnly = capability;
    EXPECT_EQ(serverOnly.given<da::IDatabaseServerData>(), nullptr);
    const int before = database->created.load();
    EXPECT_NE(coreOf(serverOnly.createData<da::IDatabaseServerData>(alice)), nullptr);
    EXPECT_EQ(database->created.load(), before + 1);
    EXPECT_EQ(&serverOnly.users(), &users);

    // A supplier is a callable to be run later, and asks for no token. For the configuration area
    // it returns the fake, for the purge area it makes an object when called.
    const da::DataAreaSupplier<da::IConfigurationData> later =
        capability.defaultLanguageSupplier<da::IConfigurationData>();
    const da::DataAreaSupplier<da::IPurgeData> storage = capability.defaultLanguageSupplier<da::IPurgeData>();
    EXPECT_EQ(later(), fake);
    const std::shared_ptr<da::IPurgeData> made = storage();
    ASSERT_NE(made, nullptr);
    // One object came from serverOnly and one from storage(); later() added none.
    EXPECT_EQ(database->created.load(), before + 2);
    EXPECT_NE(coreOf(made), nullptr);
}

// A user without a stored language gets 0. Storing 5 for alice changes her answer, by token and so
// by user UUID, and leaves bob's at 0.
TEST_F(HandlerCapabilitiesFixture, LanguagesOfUsers)
{
    web::UserLanguageStore languages;
    web::HandlerCapabilityTranslator translator(languages);
    EXPECT_EQ(translator.lookupTokenUserValue(alice), 0);
    languages.setLanguage(alice.getUserUuid(), 5);
    EXPECT_EQ(translator.lookupTokenUserValue(alice), 5);
    EXPECT_EQ(translator.lookupUserValue(jwt::Token::UserUuid(utils::parseUuid(webtest::bobUuid))), 0);
}

// Without details the JSON body has the message alone; with them it has a second member. Texts are
// compared with renderIn for the same language and not with fixed words, so a change of wording
// doesn't break the test.
TEST_F(HandlerCapabilitiesFixture, ErrorRepliesInTheReadersLanguage)
{
    utils::LocalizedString message;
    utils::addLocalizedMessage(message, 18);
    utils::LocalizedString details = utils::makeLocalizedMessageList(199, "X");

    const auto plain = web::makeErrorReply(message, 0);
    EXPECT_EQ(plain.status, 400);
    EXPECT_EQ(plain.getHeaderValues("Content-Type"), std::vector<std::string>{"application/json"});
    const auto plainJson = plain.contentAsJson();
    EXPECT_EQ(plainJson->asObject().members().size(), 1u);
    EXPECT_EQ(plainJson->asObject().find("message")->asString(), message.renderIn(0));

    const auto detailed = web::makeErrorReply(message, 3, details);
    const auto detailedJson = detailed.contentAsJson();
    EXPECT_EQ(detailedJson->asObject().members().size(), 2u);
    EXPECT_EQ(detailedJson->asObject().find("message")->asString(), message.renderIn(3));
    EXPECT_EQ(detailedJson->asObject().find("details")->asString(), details.renderIn(3));
    // Shows that languages 0 and 3 really give different details. If they were equal, the check
    // above would also pass for a reply in the wrong language.
    EXPECT_NE(details.renderIn(3), details.renderIn(0));
}

// An empty list is a success that touches and logs nothing. With 802 failing, 803 is still tagged,
// but the whole call returns false.
TEST(HandlerCapabilityQolTest, StaffTagsGoOnEveryObjectEvenAfterAFailure)
{
    vqtest::RecordingReporter log;
    web::HandlerCapabilityQol qol(log, "Korvan ZOZ");
    HandlerCapabilitiesFailingTags access(802);

    EXPECT_TRUE(qol.createQolTags(ah::DatabaseObjectType::Exclusion, access, {}, nullptr));
    EXPECT_TRUE(access.attempted.empty());
    EXPECT_TRUE(log.lines().empty());

    EXPECT_FALSE(qol.createQolTags(ah::DatabaseObjectType::Exclusion, access, {801, 802, 803}, nullptr));
    EXPECT_EQ(access.attempted, (std::vector<std::int64_t>{801, 802, 803}));
    // The 6 is the numeric value of DatabaseObjectType::Exclusion, and appears again in the log
    // line below.
    EXPECT_EQ(access.attached, (std::vector<std::string>{"801\t6\tKorvan ZOZ", "803\t6\tKorvan ZOZ"}));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, Info);
    EXPECT_EQ(lines[0].second, "Cannot create QOL tag for object(6) because of db error");

    log.clear();
    // The failure before leaves no trace in the helper: a call whose object takes its tag succeeds
    // again.
    EXPECT_TRUE(qol.createQolTags(ah::DatabaseObjectType::Rule, access, {801}, nullptr));
    EXPECT_TRUE(log.lines().empty());
}

// Does nothing on a reload; the helper needs a target to be constructed, and the test below looks
// at the task alone.
class HandlerCapabilitiesEngine : public web::IRulesReloadTarget
{
public:
    void reloadTargets() override {}
    void markEngineForReload() override {}
    void refreshFloodPrevention(const da::DataAreaSupplier<da::IAlarmFloodData>&, bool) override {}
};

// The exclusion as the area reads it (stored rows to records: ExclusionRecordTest): its name trimmed into the
// task's, its comment as typed, the families of its linked rules each once.
TEST_F(HandlerCapabilitiesFixture, ResolveTaskForAStoredExclusion)
{
    da::StoredExclusion stored;
    stored.exclusion.id = 5;
    stored.exclusion.definition.name = " Build servers ";
    stored.exclusion.definition.comment = " as typed ";
    // The repeated 7 has to collapse: {7, 7, 3} becomes the set {3, 7} in the task.
    stored.exclusion.ruleFamilyIds = {7, 7, 3};
    vqtest::FakeStoredRulesData access;
    access.script.answer("getExclusion", std::optional<da::StoredExclusion>(stored));
    web::UserLanguageStore languages;
    const da::LanguageDataSource source = da::supplyDataInLanguage(*database);
    web::HandlerCapabilityTranslator translator(languages);
    HandlerCapabilitiesEngine engine;
    vqtest::FakeTimeSource time;
    web::ServerTaskPool pool("Server Pool", vqtest::realTime(), web::ServerTaskPool::defaultQueueSizeLimitCbk(),
                             web::ServerTaskPool::defaultConcurrentTasksLimitPerTagCbk(), 0);
    // The log passed here is the fixture's own, not the factory's, so the log checks below see
    // what the helper wrote.
    web::HandlerCapabilityRuleHelper helper(web::HandlerCapabilityRuleHelper::Data(source, users), translator, log,
                                            engine, pool, time, {});

    const auto task = helper.makeResolveExclusionsTaskForExclusion(access, 5, alice);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->name, "Resolve detections matched by the exclusion: Build servers");
    EXPECT_EQ(task->comment, " as typed ");
    EXPECT_EQ(task->ruleFamilyIds, (std::set<std::int32_t>{3, 7}));
    EXPECT_EQ(task->authorName, "Alice");
    EXPECT_TRUE(log.lines().empty());
    // The whole task comes from a single read of the area.
    EXPECT_EQ(access.script.calls(), std::vector<std::string>{"getExclusion"});

    // An empty optional is how the area says that there is no such exclusion. The helper then
    // returns no task and logs the reason.
    access.script.answer("getExclusion", std::optional<da::StoredExclusion>());
    EXPECT_EQ(helper.makeResolveExclusionsTaskForExclusion(access, 6, alice), nullptr);
    EXPECT_TRUE(log.contains("Failed to get exclusion from Database."));

    // An exclusion whose rules are all gone has nothing to resolve.
    log.clear();
    stored.exclusion.ruleFamilyIds.clear();
    // The answer given earlier holds a copy of stored, so clearing the families takes effect only
    // once the changed record is given again.
    access.script.answer("getExclusion", std::optional<da::StoredExclusion>(stored));
    EXPECT_EQ(helper.makeResolveExclusionsTaskForExclusion(access, 8, alice), nullptr);
    EXPECT_TRUE(log.contains("Cannot create new exclusion resolve task.. rules are required"));
    // No object of the factory was needed.
    EXPECT_EQ(database->created.load(), 0);
}

}  // namespace
