#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "console/audit/IRemoteSyslogConnectionWrapper.h"
#include "console/audit/RemoteSyslogConnectionFactory.h"
#include "console/audit/RemoteSyslogWriter.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "console/export/AuditExportTask.h"
#include "db/access/IActionHistoryData.h"
#include "db/access/IConfigurationData.h"
#include "db/manager/DatabaseUnavailableException.h"
#include "support/FakeActionHistoryData.h"
#include "support/FakeConfigurationData.h"
#include "support/RecordingReporter.h"
#include "support/TcpLineListener.h"
#include "support/TempDir.h"
#include "tests/support/RealTime.h"

namespace
{

using audit_log::AuditInfo;

const boost::uuids::uuid kIdentity = utils::parseUuid("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}");

// A socket that goes dead after a number of lines, as a connection dropped in the middle of a batch.
class FailingSocket : public utils::ISocketWrapper
{
public:
    // The base class is initialised before the members, so real is still set when host, port and
    // timeout are read and is moved from only afterwards.
    FailingSocket(std::unique_ptr<utils::ISocketWrapper> real, int linesBeforeFailure)
        : ISocketWrapper(real->host(), real->port(), real->timeout()),
          m_real(std::move(real)),
          m_left(linesBeforeFailure)
    {
    }
    boost::system::error_code connect() override { return m_real->connect(); }
    bool isSecure() const override { return false; }
    boost::system::error_code readResponse(std::string& response) override { return m_real->readResponse(response); }
    boost::system::error_code write(const std::string& data) override
    {
        // One write counts as one line. With 2 left, the first two writes see 2 and 1 and pass,
        // the third sees 0 and fails; the count keeps falling, so the writes after it fail too. A
        // refused line is not forwarded, so the server sees whole lines or nothing.
        if (m_left-- <= 0)
            return boost::system::errc::make_error_code(boost::system::errc::connection_reset);
        return m_real->write(data);
    }

private:
    std::unique_ptr<utils::ISocketWrapper> m_real;
    int m_left;
};

class FailingConnection : public remote_syslog::IRemoteSyslogConnectionWrapper
{
public:
    FailingConnection(std::unique_ptr<remote_syslog::IRemoteSyslogConnectionWrapper> real, int linesBeforeFailure)
        : IRemoteSyslogConnectionWrapper(real->settings()), m_real(std::move(real)), m_lines(linesBeforeFailure)
    {
    }
    // The destructor's body runs before the members are destroyed, so m_real still exists while
    // the connection closes.
    ~FailingConnection() override { closeConnection(); }
    std::unique_ptr<utils::ISocketWrapper> createConnection() override
    {
        // A new socket starts with the full count again: the limit holds per connection, not for
        // the life of the wrapper.
        return std::make_unique<FailingSocket>(m_real->createConnection(), m_lines);
    }

private:
    std::unique_ptr<remote_syslog::IRemoteSyslogConnectionWrapper> m_real;
    int m_lines;
};

// The action history as the export batch reads it: the rows after a position, in id order, at most the
// limit; remembers the limit and the position of every read.
class HistoryRows : public vqtest::FakeActionHistoryData
{
public:
    std::vector<ah::ActionHistoryView> getActionHistoryBatchToExport(int limit, std::int64_t after) override
    {
        // Notes the call by name, so that tests can count reads.
        script.call<void>("getActionHistoryBatchToExport");
        std::lock_guard lock(m_mutex);
        asked.emplace_back(limit, after);
        // The rows were added with rising ids, so filtering keeps id order. With ids 1 to 4, a
        // limit of 2 and position 0 the batch is 1 and 2; from position 2 it is 3 and 4.
        std::vector<ah::ActionHistoryView> batch;
        for (const ah::ActionHistoryView& row : rows)
            if (row.id > after && static_cast<int>(batch.size()) < limit)
                batch.push_back(row);
        return batch;
    }

    // One row; its id comes back. The names the batch leaves empty stay empty.
    std::int64_t add(int operation, int objectType, const std::string& note = "", int origin = 0,
                     std::int64_t secondId = -1)
    {
        std::lock_guard lock(m_mutex);
        ah::ActionHistoryView& row = rows.emplace_back();
        // Taken after the row was appended, so ids start at 1 without gaps, and position 0 lies
        // before the first row.
        row.id = static_cast<std::int64_t>(rows.size());
        row.objectId = 5;
        row.secondId = secondId;
        row.objectType = objectType;
        row.operation = operation;
        row.status = 0;
        // An empty text leaves the optional note unset, so the row looks like one that has no
        // note.
        if (!note.empty())
            row.note = note;
        // The tm fields count years from 1900 and months from zero, so month 11 is December.
        row.occurred.tm_year = 126;
        row.occurred.tm_mon = 11;
        row.occurred.tm_mday = 16;
        row.occurred.tm_hour = 10;
        // The batch test passes 1 here to get a row that is handed over for its position and not
        // published.
        row.originCode = origin;
        row.exportToSyslog = true;
        return row.id;
    }

    std::int64_t lastId() const
    {
        std::lock_guard lock(m_mutex);
        // 0 for an empty history, the same value as the starting position.
        return rows.empty() ? 0 : rows.back().id;
    }

    std::vector<ah::ActionHistoryView> rows;
    std::vector<std::pair<int, std::int64_t>> asked;

private:
    // Mutable because the const lastId() locks it as well. The methods lock it themselves, but
    // code that touches rows or asked directly does not.
    mutable std::mutex m_mutex;
};

// The configuration values that hold the export positions, and the column filter names: a position is
// kept once written unless writes are refused; the filter reads fail while filtersFailing holds, as a
// failed read reports it.
class AuditExportPositionData : public vqtest::FakeConfigurationData
{
public:
    std::optional<std::string> getConfigValue(const std::string& key) override
    {
        script.call<void>("getConfigValue");
        const auto found = positions.find(key);
        // A key that was never written gives no value at all, which is different from a stored
        // "0": the export then skips the destination.
        return found == positions.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    // A database that refuses the write of the position, while refuseWrites holds.
    void setConfigValue(const std::string& key, const std::string& value) override
    {
        script.call<void>("setConfigValue");
        // Throws before the map is touched, so the old position survives a refused write.
        if (refuseWrites)
            throw dbc::DatabaseUnavailableException();
        positions[key] = value;
    }
    std::unordered_map<int, std::string> getColumnsFilters(da::ColumnsFiltersCategory category) override
    {
        script.call<void>("getColumnsFilters");
        // Recorded ahead of the failure check, so a failed read is listed too.
        categories.push_back(category);
        if (filtersFailing)
            throw dbc::DatabaseUnavailableException();
        return filters;
    }

    std::map<std::string, std::string> positions;
    bool refuseWrites = false;
    std::unordered_map<int, std::string> filters;
    std::vector<da::ColumnsFiltersCategory> categories;
    bool filtersFailing = false;
};

class AuditExportTaskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both positions start at 0, so the first run begins with row 1. A test that needs a
        // missing or broken position changes the map afterwards.
        positionData->positions = {{"lastAuditExportId", "0"}, {"lastAuditExportIdRemoteSyslog", "0"}};
        settings("");
    }

    void settings(const std::string& ini)
    {
        // Replaces the whole file and then the configuration object built from it. Call this
        // before task(), which hands that object to the export.
        std::ofstream(dir.path() / "VqServer.ini") << "[Server]\n" << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
    }

    std::int64_t addRow(int operation, int objectType, const std::string& note = "", int origin = 0,
                        std::int64_t secondId = -1)
    {
        return history->add(operation, objectType, note, origin, secondId);
    }

    // at() throws for a key that is not there, so a lost position fails the test and does not read
    // as an empty string.
    std::string position(const std::string& key) const { return positionData->positions.at(key); }

    // Builds a destination that writes through the real syslog classes to a port on this machine.
    // A negative linesBeforeFailure leaves the connection as it is; 0 or more makes it break after
    // that many lines.
    audit_log::AuditExportDestination syslogDestination(std::uint16_t port, int linesBeforeFailure = -1)
    {
        remote_syslog::RemoteSyslogSettings syslog;
        syslog.address = "127.0.0.1";
        syslog.port = port;
        remote_syslog::RemoteSyslogConnectionFactory connections = remote_syslog::makeConnectionFactory(log, syslog);
        // The capture copies the current factory before the assignment replaces it. The new
        // factory therefore calls the old one and not itself.
        if (linesBeforeFailure >= 0)
            connections = [connections, linesBeforeFailure] {
                return std::unique_ptr<remote_syslog::IRemoteSyslogConnectionWrapper>(
                    std::make_unique<FailingConnection>(connections(), linesBeforeFailure));
            };
        // Shared, because the callback below has to be copyable and its copies must go on using
        // the same writer.
        std::shared_ptr<remote_syslog::IRemoteSyslogWriter> writer =
            remote_syslog::createRemoteSyslogWriter(log, kIdentity, std::move(connections));
        // The -1 means that no position has been read yet, so the first run fetches it from the
        // configuration value named before it.
        return {"RemoteSyslogServer", "lastAuditExportIdRemoteSyslog", -1,
                [writer](const std::vector<AuditInfo>& published, const std::vector<AuditInfo>& positionOnly) {
                    // With nothing to publish no connection is needed. The callback relies on the
                    // two lists not both being empty, since back() on an empty vector is
                    // undefined.
                    if (published.empty())
                        return positionOnly.back().id;
                    // A returned id means the writer stopped early and got that far. The rows
                    // behind it, position-only ones included, must not be skipped, so this id is
                    // the new position.
                    if (std::optional<std::int64_t> reached = writer->write(published))
                        return *reached;
                    // Everything went out. The two lists share one id sequence, so the end of the
                    // batch is the larger last id: published 1 and 3 with position-only 2 gives 3,
                    // and published 3 with position-only 4 gives 4.
                    return std::max(published.back().id, positionOnly.empty() ? 0 : positionOnly.back().id);
                }};
    }

    audit_log::AuditExportTask::Data areas()
    {
        // The lambda holds its own shared pointers to the two fakes, so tests can go on changing
        // them and the next run sees the change.
        return [positions = positionData, rows = history] {
            return std::tuple<std::shared_ptr<da::IConfigurationData>, std::shared_ptr<da::IActionHistoryData>>{
                positions, rows};
        };
    }

    std::unique_ptr<audit_log::AuditExportTask> task(std::vector<audit_log::AuditExportDestination> destinations)
    {
        return std::make_unique<audit_log::AuditExportTask>(log, *configuration, areas(), std::move(destinations),
                                                            vqtest::realTime());
    }

    // Members are destroyed in reverse order, so configuration goes before the log and the folder
    // it was made from.
    vqtest::TempDir dir{"vq-auditexport"};
    vqtest::RecordingReporter log;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    std::shared_ptr<AuditExportPositionData> positionData = std::make_shared<AuditExportPositionData>();
    std::shared_ptr<HistoryRows> history = std::make_shared<HistoryRows>();
};

// The action names of the syslog lines, in order.
std::vector<std::string> actions(const std::vector<std::string>& lines)
{
    std::vector<std::string> names;
    for (const std::string& line : lines)
    {
        // The action name stands between the marker "|#|" and the bar before it. In
        // "a|Login_attempt|#|x" the marker is at 15 and that bar at 1, so 13 characters are taken
        // from position 2. Searching from end - 1 keeps the marker's own first bar out.
        const std::size_t end = line.find("|#|");
        const std::size_t start = line.rfind('|', end - 1);
        names.push_back(line.substr(start + 1, end - start - 1));
    }
    return names;
}

TEST_F(AuditExportTaskTest, HistoryRowsReachTheSyslogServerAndThePositionMovesOn)
{
    vqtest::TcpLineListener server;
    const std::int64_t login = addRow(40, 9);
    addRow(2, 99);  // an operation on a type that is never exported
    const std::int64_t comment = addRow(110, 13, "looks fine");
    auto exporter = task({syslogDestination(server.port())});
    exporter->run();

    // The argument follows the runs that sent something, not the number of lines: two lines are
    // expected after one such run.
    const std::vector<std::string> lines = server.linesAfter(1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(actions(lines), (std::vector<std::string>{"Login_attempt", "Comment_added"})) << lines[0];
    // The space in the note arrives as an underscore, and the row's missing object name as
    // Unknown.
    EXPECT_NE(lines[1].find("params=Comment-looks_fine;Target-Unknown"), std::string::npos) << lines[1];
    // The stored position and the one the task keeps in memory have to agree after a successful
    // run.
    EXPECT_EQ(position("lastAuditExportIdRemoteSyslog"), std::to_string(comment));
    EXPECT_EQ(exporter->destinations()[0].lastExportedId, comment);
    EXPECT_LT(login, comment);

    // Nothing new: no connection, the position stays; a new row goes out alone.
    exporter->run();
    const std::int64_t logout = addRow(41, 9);
    exporter->run();
    // The listener returns the earlier lines too, so the new row is the third entry, and a total
    // of three shows that nothing was sent twice.
    const std::vector<std::string> after = server.linesAfter(2);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(actions({after[2]}), std::vector<std::string>{"Logout"}) << after[2];
    EXPECT_EQ(position("lastAuditExportIdRemoteSyslog"), std::to_string(logout));
}

TEST_F(AuditExportTaskTest, AConnectionLostMidBatchResumesWithTheUnsentRowOnTheNextRun)
{
    vqtest::TcpLineListener server;
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(addRow(110, 13, "comment " + std::to_string(i)));

    // Two lines pass and the write of the third fails, which leaves rows 3 and 4 unsent.
    auto failing = task({syslogDestination(server.port(), 2)});
    failing->run();
    ASSERT_EQ(server.linesAfter(1).size(), 2u);
    // The position stops at the last row that got through. At 0 the first two rows would go out
    // twice, at 4 the last two would be lost.
    EXPECT_EQ(position("lastAuditExportIdRemoteSyslog"), std::to_string(ids[1]));

    // A new task reads the stored position, as after a restart.
    auto healthy = task({syslogDestination(server.port())});
    healthy->run();
    const std::vector<std::string> lines = server.linesAfter(2);
    ASSERT_EQ(lines.size(), 4u);
    // Comments 0 to 3 in this order, over both connections, mean that no row was dropped or
    // repeated.
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find("Comment-comment_" + std::to_string(i) + ";"), std::string::npos) << lines[i];
    EXPECT_EQ(position("lastAuditExportIdRemoteSyslog"), std::to_string(ids[3]));
}

TEST_F(AuditExportTaskTest, BatchesFollowTheLimitAndEachDestinationKeepsItsOwnPosition)
{
    // Set before the task is built further down, as batchLimit() there is expected to be 2.
    settings("TALISOAuditExportItemsLimit=2\n");
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(addRow(40, 9));
    // Origin 1 makes this a row that moves the position without being published, although a logout
    // otherwise has a kind.
    const std::int64_t mirrored = addRow(41, 9, "", 1);

    std::vector<std::vector<std::int64_t>> published;
    std::vector<std::vector<std::int64_t>> positionOnly;
    bool consoleDown = true;
    audit_log::AuditExportDestination console{
        "KorvanOrvel", "lastAuditExportId", -1,
        [&](const std::vector<AuditInfo>& first, const std::vector<AuditInfo>& second) -> std::int64_t {
            // Thrown before anything is recorded, so the failed run leaves no entry in the two
            // lists.
            if (consoleDown)
                throw console::KorvanOrvelConnectorError(std::make_error_code(std::errc::timed_out),
                                                         "console timed out");
            std::vector<std::int64_t> a, b;
            for (const auto& e : first)
                a.push_back(e.id);
            for (const auto& e : second)
                b.push_back(e.id);
            published.push_back(a);
            positionOnly.push_back(b);
            return std::max(a.empty() ? 0 : a.back(), b.empty() ? 0 : b.back());
        }};
    vqtest::TcpLineListener server;
    // The console comes first, so its failure would keep syslog from running if it were not
    // contained to its own destination.
    auto exporter = task({console, syslogDestination(server.port())});
    EXPECT_EQ(exporter->batchLimit(), 2);

    // The console fails; syslog goes on with its first batch.
    exporter->run();
    EXPECT_EQ(position("lastAuditExportId"), "0");
    EXPECT_EQ(position("lastAuditExportIdRemoteSyslog"), std::to_string(ids[1]));
    EXPECT_TRUE(log.contains("AuditExportTask: Error occurred while exporting audit to Mendrix. console timed out"));

    consoleDown = false;
    // Syslog is one batch ahead. In the first of these runs the console takes rows 1 and 2 while
    // syslog finishes with 3 and 4; in the second the console takes 3 and 4; the third finds
    // nothing new for either.
    exporter->run();
    exporter->run();
    exporter->run();
    // Two entries and not three: a run without new rows does not call the destination.
    EXPECT_EQ(published, (std::vector<std::vector<std::int64_t>>{{ids[0], ids[1]}, {ids[2]}}));
    EXPECT_EQ(positionOnly, (std::vector<std::vector<std::int64_t>>{{}, {mirrored}}));
    EXPECT_EQ(position("lastAuditExportId"), std::to_string(mirrored));
    EXPECT_EQ(position("lastAuditExportIdRemoteSyslog"), std::to_string(mirrored));
    // The row that only moves the position never reaches the syslog server.
    EXPECT_EQ(server.linesAfter(2).size(), 3u);
}

TEST_F(AuditExportTaskTest, AMissingOrUnreadablePositionExportsNothingForThatDestination)
{
    addRow(40, 9);
    int calls = 0;
    // The key doubles as the destination's name, so the log line can be matched by the key.
    auto counting = [&](const char* key) {
        return audit_log::AuditExportDestination{
            key, key, -1, [&](const std::vector<AuditInfo>& first, const std::vector<AuditInfo>&) {
                ++calls;
                return first.back().id;
            }};
    };
    // One destination has no stored position, the other a text that is no number. Neither may fall
    // back to 0, which would send the whole history again.
    positionData->positions.erase("lastAuditExportId");
    positionData->positions["lastAuditExportIdRemoteSyslog"] = "none";
    auto exporter = task({counting("lastAuditExportId"), counting("lastAuditExportIdRemoteSyslog")});
    exporter->run();
    // The second run shows that the first did not leave a usable position behind.
    exporter->run();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(log.contains("AuditExportTask: Unknown error occurred, when trying to export audit log. Export "
                             "target: lastAuditExportIdRemoteSyslog. invalid stoll argument"));

    // Once the position exists, the rows go out.
    positionData->positions["lastAuditExportId"] = "0";
    exporter->run();
    // One call and not two: the other destination still holds "none" and stays idle.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(position("lastAuditExportId"), std::to_string(history->lastId()));
}

TEST_F(AuditExportTaskTest, RowsWithoutAKindOnlyMoveThePosition)
{
    addRow(2, 99);
    // Operation 0 has a kind on some object types, 41 on type 7 for example, but none on type 9.
    const std::int64_t last = addRow(0, 9);  // a note on a user is not exported
    int calls = 0;
    auto exporter = task(
        {{"KorvanOrvel", "lastAuditExportId", -1, [&](const std::vector<AuditInfo>&, const std::vector<AuditInfo>&) {
              ++calls;
              // Returns 0 on purpose: if the callback were used, the position could not reach the
              // last row by way of its answer.
              return std::int64_t{0};
          }}});
    exporter->run();
    EXPECT_EQ(calls, 0);
    // A batch in which no row has a kind skips the destination, yet the position must pass it.
    // Otherwise the same rows would be read again on the next run.
    EXPECT_EQ(position("lastAuditExportId"), std::to_string(last));
}

TEST(AuditExportKinds, OperationsOnObjectTypesGiveTheirKinds)
{
    struct Case
    {
        // The kind depends on both numbers: operation 40 gives 1 on type 9 but 0, no kind, on type
        // 3. Different pairs may share a kind, as 60 on 3 and 50 on 4 both give 23.
        int operation, objectType, kind;
    };
    const Case cases[] = {
        {20, 0, 9},     {21, 0, 8},    {37, 0, 20},  {36, 2, 22},   {37, 2, 21}, {60, 3, 23}, {50, 4, 23},
        {51, 0, 23},    {1, 5, 3},     {5, 5, 7},    {2, 6, 29},    {3, 6, 28},  {71, 6, 33}, {80, 7, 26},
        {40, 9, 1},     {2, 10, 34},   {91, 13, 37}, {90, 5, 36},   {0, 7, 41},  {0, 5, 0},   {104, 13, 63},
        {112, 255, 50}, {115, 15, 53}, {121, 6, 56}, {122, 13, 60}, {3, 11, 62}, {90, 2, 0},  {40, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(audit_log::AuditExportTask::kindOf(c.operation, c.objectType), c.kind)
            << c.operation << "/" << c.objectType;
}

TEST_F(AuditExportTaskTest, RowsGiveTheirDetailPairs)
{
    struct Case
    {
        int kind;
        // Their use depends on the kind. For 34 objectId is the section number, for 23 secondId
        // picks the remediation, and for 26 it picks the state, where 4 gives MaxAlarmsReached.
        std::int64_t objectId, secondId;
        std::string objectName;
        std::optional<std::string> note;
        // For kinds 46 and 47 this holds the object type as a number in text: "4" gives Process,
        // while "5", "-1" and "x4" give an empty type and not an error.
        std::string secondaryName;
        audit_log::AuditExportTask::Details expected;
    };
    // Kind 23 takes its target from different fields: remediation 1 names the process in
    // secondaryName, 8 names the host in objectName, and the unknown 2 leaves it empty. Kind 45
    // keeps the note up to the first comma, so "Closed,by rule" gives Closed, and ",x" has nothing
    // before the comma and gives Unknown.
    const std::vector<Case> cases = {
        {1, 0, -1, "", std::nullopt, "", {{"User", "Unknown"}}},
        {23, 0, 2, "host", std::nullopt, "", {{"Remediation", "Unknown"}, {"Target", ""}}},
        {23, 0, 1, "host", std::nullopt, "proc.exe", {{"Remediation", "Kill process"}, {"Target", "proc.exe"}}},
        {23, 0, 8, "host", std::nullopt, "x", {{"Remediation", "Isolate"}, {"Target", "host"}}},
        {26, 0, 4, "scan", std::nullopt, "", {{"Task", "scan"}, {"State", "MaxAlarmsReached"}}},
        {34, 4, -1, "", std::nullopt, "", {{"Setting", "(Sever Performance)"}}},
        // Section numbers outside the table, also one that would wrap onto section 5 if cut to 32 bits.
        {34, 13, -1, "", std::nullopt, "", {{"Setting", "(Unknown)"}}},
        {34, -1, -1, "", std::nullopt, "", {{"Setting", "(Unknown)"}}},
        {34, (std::int64_t{1} << 32) + 5, -1, "", std::nullopt, "", {{"Setting", "(Unknown)"}}},
        {47, 0, -1, "", std::nullopt, "5", {{"ObjectType", ""}, {"ObjectName", "Unknown"}, {"Incident", "Unknown"}}},
        {47, 0, -1, "", std::nullopt, "-1", {{"ObjectType", ""}, {"ObjectName", "Unknown"}, {"Incident", "Unknown"}}},
        {45, 0, -1, "INC-1", std::string("Closed,by rule"), "", {{"Incident", "INC-1"}, {"Status", "Closed"}}},
        {45, 0, -1, "INC-1", std::string(",x"), "", {{"Incident", "INC-1"}, {"Status", "Unknown"}}},
        {46,
         0,
         -1,
         "INC-1",
         std::string("calc.exe"),
         "4",
         {{"ObjectType", "Process"}, {"ObjectName", "calc.exe"}, {"Incident", "INC-1"}}},
        {47, 0, -1, "", std::nullopt, "x4", {{"ObjectType", ""}, {"ObjectName", "Unknown"}, {"Incident", "Unknown"}}},
        {32, 0, -1, "excl", std::nullopt, "", {{"Exclusion", "excl"}, {"Rule", "Unknown"}}},
        {10, 0, -1, "a", std::nullopt, "b", {}},
    };
    vqtest::FakeConfigurationData data;
    for (const Case& c : cases)
    {
        // A fresh row for each case, so no field carries over from the one before.
        ah::ActionHistoryView row;
        row.objectId = c.objectId;
        row.secondId = c.secondId;
        row.objectName = c.objectName;
        row.note = c.note;
        row.secondaryName = c.secondaryName;
        EXPECT_EQ(audit_log::AuditExportTask::buildAuditDetails(c.kind, row, data), c.expected) << c.kind;
    }
    // None of them names a column filter.
    EXPECT_EQ(data.script.calls(), std::vector<std::string>{});
}

TEST_F(AuditExportTaskTest, AnAlarmRowNamesItsFilterAndTheRestOfItsParts)
{
    AuditExportPositionData data;
    // Filter 0 is also the fallback for a number without a name.
    data.filters = {{0, "All"}, {7, "Ransomware"}};
    ah::ActionHistoryView row;
    // The first part is the filter number and the rest is kept: 7 becomes Ransomware, then a and b
    // follow, joined with "; ".
    row.secondaryName = "7;a;b";
    EXPECT_EQ(audit_log::AuditExportTask::buildAuditDetails(15, row, data),
              (audit_log::AuditExportTask::Details{{"Alarm", "Ransomware; a; b"}}));
    // 99 has no filter, so the fallback name takes its place and the number itself is dropped.
    row.secondaryName = "99;c";
    EXPECT_EQ(audit_log::AuditExportTask::buildAuditDetails(16, row, data),
              (audit_log::AuditExportTask::Details{{"Alarm", "All; c"}}));
    // x is not a number, so it is no filter reference: the fallback name goes in front and x stays
    // as an ordinary part.
    row.secondaryName = "x;c";
    EXPECT_EQ(audit_log::AuditExportTask::buildAuditDetails(17, row, data),
              (audit_log::AuditExportTask::Details{{"Alarm", "All; x; c"}}));
    // Without names given, each row reads the category-0 filters for itself.
    EXPECT_EQ(data.categories, (std::vector<da::ColumnsFiltersCategory>{0, 0, 0}));
}

TEST_F(AuditExportTaskTest, FilterNamesThatCouldNotBeReadAreReadAgainOnTheNextRun)
{
    positionData->filters = {{0, "All"}};
    positionData->filtersFailing = true;
    std::vector<audit_log::AuditExportTask::Details> exported;
    // Keeps the detail pairs of the published rows, which show whether a filter name was known
    // when the row was built.
    audit_log::AuditExportDestination recording{
        "Recording", "lastAuditExportIdRemoteSyslog", -1,
        [&exported](const std::vector<AuditInfo>& published, const std::vector<AuditInfo>& positionOnly) {
            for (const AuditInfo& info : published)
                exported.push_back(info.parameters);
            return std::max(published.empty() ? 0 : published.back().id,
                            positionOnly.empty() ? 0 : positionOnly.back().id);
        }};
    audit_log::AuditExportTask exporter(log, *configuration, areas(), {recording}, vqtest::realTime());

    // The first run cannot read the filters: its alarm row goes out without a filter name.
    addRow(11, 1);
    exporter.run();
    ASSERT_EQ(exported.size(), 1u);
    // The row has no secondaryName, so what is left is an empty filter name, the separator and an
    // empty rest. A failed filter read does not hold the row back.
    EXPECT_EQ(exported[0], (audit_log::AuditExportTask::Details{{"Alarm", "; "}}));

    positionData->filtersFailing = false;
    addRow(11, 1);
    exporter.run();
    // Two entries, so the first row was not sent again to repair its missing name.
    ASSERT_EQ(exported.size(), 2u);
    EXPECT_EQ(exported[1], (audit_log::AuditExportTask::Details{{"Alarm", "All; "}}));

    // Once read, the names are kept: later alarm rows need no read.
    const std::size_t reads = positionData->script.count("getColumnsFilters");
    addRow(10, 1);
    exporter.run();
    ASSERT_EQ(exported.size(), 3u);
    EXPECT_EQ(exported[2], (audit_log::AuditExportTask::Details{{"Alarm", "All; "}}));
    // The count is unchanged although another alarm row was built, so its name came from the
    // earlier read.
    EXPECT_EQ(positionData->script.count("getColumnsFilters"), reads);
}

}  // namespace

namespace
{

// Two login rows after any position below them; remembers the positions it was asked from.
class AuditExportHistoryData : public vqtest::FakeActionHistoryData
{
public:
    // Ignores the limit, as two rows are the most it has: position 0 gives rows 1 and 2, position
    // 1 gives row 2, and position 2 gives none.
    std::vector<ah::ActionHistoryView> getActionHistoryBatchToExport(int, std::int64_t after) override
    {
        asked.push_back(after);
        std::vector<ah::ActionHistoryView> rows;
        for (std::int64_t id = after + 1; id <= 2; ++id)
        {
            ah::ActionHistoryView& row = rows.emplace_back();
            row.id = id;
            // Operation 40 on type 9 has a kind, so both rows are published and reach the
            // destination.
            row.operation = 40;
            row.objectType = 9;
            row.secondaryName = "user" + std::to_string(id);
        }
        return rows;
    }

    std::vector<std::int64_t> asked;
};

// A position the database would not store: the same rows are offered again on the next run, and the
// position moves on only once stored.
TEST(AuditExportOverAreas, APositionThatCannotBeStoredOffersTheSameRowsAgain)
{
    vqtest::TempDir dir{"vq-auditexport-areas"};
    std::ofstream(dir.path() / "VqServer.ini") << "[Server]\n";
    vqtest::RecordingReporter log;
    utils::ConfigurationManager configuration(log, dir.path() / "VqServer.ini",
                                              utils::ConfigurationManager::Role::Server);
    const auto positions = std::make_shared<AuditExportPositionData>();
    positions->positions["lastAuditExportIdRemoteSyslog"] = "0";
    positions->refuseWrites = true;
    const auto history = std::make_shared<AuditExportHistoryData>();
    std::vector<std::int64_t> exported;
    audit_log::AuditExportDestination recording{
        "Recording", "lastAuditExportIdRemoteSyslog", -1,
        [&exported](const std::vector<AuditInfo>& published, const std::vector<AuditInfo>&) {
            for (const AuditInfo& info : published)
                exported.push_back(info.id);
            // published is not empty here, because the rows of this history all have a kind.
            return published.back().id;
        }};
    audit_log::AuditExportTask exporter(
        log, configuration,
        [positions, history] {
            return std::tuple<std::shared_ptr<da::IConfigurationData>, std::shared_ptr<da::IActionHistoryData>>{
                positions, history};
        },
        {recording}, vqtest::realTime());

    exporter.run();
    exporter.run();
    // Rows 1 and 2 go out twice: while the position cannot be stored, a row may be repeated but is
    // not lost.
    EXPECT_EQ(exported, (std::vector<std::int64_t>{1, 2, 1, 2}));
    EXPECT_EQ(history->asked, (std::vector<std::int64_t>{0, 0}));
    // The position in memory must not run ahead of the stored one. At 2 the second run would have
    // found nothing, and a restart would begin at 0 again.
    EXPECT_EQ(exporter.destinations()[0].lastExportedId, 0);

    positions->refuseWrites = false;
    // The first of these runs sends both rows once more and stores 2; the second asks from 2 and
    // gets no rows, so exported grows by one pair.
    exporter.run();
    exporter.run();
    EXPECT_EQ(exported, (std::vector<std::int64_t>{1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(history->asked, (std::vector<std::int64_t>{0, 0, 0, 2}));
    // One read over four runs: after the first, the position in memory is 0 and no longer -1, and
    // a refused write does not reset it.
    EXPECT_EQ(exporter.destinations()[0].lastExportedId, 2);
    // The position was read once, when the destination had none.
    EXPECT_EQ(positions->script.count("getConfigValue"), 1u);
}

}  // namespace
