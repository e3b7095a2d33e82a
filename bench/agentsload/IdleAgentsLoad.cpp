// The idle agents' benchmark, run by hand (never in CI): the real server on a fresh database of the test
// MariaDB, and a crowd of simulated agents that each keep one status poll waiting on the agents' listener,
// over TLS, with the body a real agent sends, acting on every job it gets (the ban list's version, the
// configuration's time, the computer's groups, the rule versions) and polling again after each job or 408.
//
// The agents are new computers that poll for the first time at the chosen rate (the enrolment: every one
// must be answered, none refused or timed out); once every agent waits with nothing left to do, the server
// is watched for a while (its processor time, memory and descriptors); then a console user changes a rule,
// and the time until the new rule version has reached every waiting agent is taken; then the agents leave
// and the server must let their sockets go at once. One table gives the figures, with the load average.
//
//   export VQ_TEST_MYSQL_HOST=... VQ_TEST_MYSQL_PORT=...   # the MariaDB to use, as for the tests
//   build/test/bench/bench_idle_agents --agents 2000 --rate 400 --seconds 60
//   # the release server is the default (build/release/bin/VqServer, as scripts/run builds it); another with
//   # --server. Server and database on two cores: --server-cpus 0,1 --database-pid PID (the database takes
//   # the server's processors unless --database-cpus names others),
//   # and the agents elsewhere: taskset -c 2-5 build/test/bench/bench_idle_agents ...
//   # 10,000 agents for 5 minutes:  --agents 10000 --rate 1000 --seconds 300
//   # 20,000 (settings raised):     --agents 20000 --rate 1000 --seconds 300 --max-waiting 25000
//   # enrolment of 50,000 at 1,000/s, each agent gone after its first answer (fewer descriptors than
//   # agents): --agents 50000 --rate 1000 --first-poll-only
//   # further server settings: --set Server.ThreadsForAgents=4
//   # the groups the agents offer: --client-groups X25519:P-256 (the default, as common clients send them;
//   # the first one's key share goes with the ClientHello), or default for the machine's OpenSSL configuration
//   # the agents' listener's key: --server-key ec (P-256, the default) or rsa (2,048 bits, as scripts/run makes
//   # it): every new computer costs one full handshake, whose signature is the key's
//   # Each side holds a descriptor per agent: past about 19,000 agents raise the hard limit first
//   # (ulimit -Hn 200000, as root), and the agents spread over several loopback source addresses by themselves.
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <openssl/objects.h>
#include <openssl/ssl.h>

#include "bench/support/LoadCommandLine.h"
#include "bench/support/LoadFigures.h"
#include "bench/support/ServerUnderLoad.h"
#include "support/AgentState.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"

namespace
{

namespace asio = boost::asio;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using benchload::percentile;
using Row = benchload::FigureRow;

struct Options : benchload::LoadOptions
{
    int agents = 2000;
    // New computers' first polls a second.
    int rate = 400;
    // The steady state's length, once every agent waits.
    int seconds = 60;
    // The client's I/O threads.
    int threads = 2;
    // Seconds a first poll may take, connection and handshake included, before it counts as timed out.
    int enrolTimeout = 30;
    // Each agent leaves once its first poll is answered: the enrolment alone, of more computers than the
    // descriptors would let wait at once.
    bool firstPollOnly = false;
    // Server.MaxWaitingStatusPolls; 0 keeps the server's default.
    long maxWaiting = 0;
    // The agents' listener's key type: "ec" (P-256) or "rsa" (2,048 bits).
    std::string serverKey = "ec";
    // Further server settings, NAME=VALUE with the dotted name (Server.ThreadsForAgents=4).
    std::vector<std::string> settings;
    // The key exchange groups the agents offer, the first one's key share sent with the ClientHello: what
    // common TLS clients and the agents' platforms send. "default" leaves the machine's OpenSSL configuration
    // to choose (on some machines P-384 first, which the listener answers with a HelloRetryRequest).
    std::string clientGroups = "X25519:P-256";
};

Options parse(int argc, char** argv)
{
    Options options;
    benchload::parseLoadOptions(
        argc, argv, options,
        [&options](const std::string& name, const std::string& value) {
            if (name == "--agents")
                options.agents = std::stoi(value);
            else if (name == "--rate")
                options.rate = std::stoi(value);
            else if (name == "--seconds")
                options.seconds = std::stoi(value);
            else if (name == "--threads")
                options.threads = std::stoi(value);
            else if (name == "--enrol-timeout")
                options.enrolTimeout = std::stoi(value);
            else if (name == "--max-waiting")
                options.maxWaiting = std::stol(value);
            else if (name == "--set")
                options.settings.push_back(value);
            else if (name == "--server-key")
                options.serverKey = value;
            else if (name == "--client-groups")
                options.clientGroups = value;
            else
                return false;
            return true;
        },
        [&options](const std::string& name) {
            if (name != "--first-poll-only")
                return false;
            options.firstPollOnly = true;
            return true;
        });
    if (options.agents <= 0 || options.rate <= 0 || options.seconds <= 0 || options.threads <= 0)
        throw std::runtime_error("--agents, --rate, --seconds and --threads take positive numbers");
    if (options.serverKey != "ec" && options.serverKey != "rsa")
        throw std::runtime_error("--server-key takes ec or rsa, not " + options.serverKey);
    benchload::requireServer(options);
    return options;
}

// The groups a client of the context offers, in its order, by their short names.
std::string offeredGroups(SSL_CTX* context)
{
    std::unique_ptr<SSL, decltype(&::SSL_free)> ssl(::SSL_new(context), &::SSL_free);
    if (!ssl)
        return "not readable";
    // A context left to the configuration has no list of its own to tell.
    const int count = ::SSL_get1_groups(ssl.get(), nullptr);
    if (count <= 0)
        return "as the configuration lists them";
    std::vector<int> groups(static_cast<std::size_t>(count));
    ::SSL_get1_groups(ssl.get(), groups.data());
    std::string names;
    for (const int group : groups)
    {
        const char* name = ::OBJ_nid2sn(group);
        names += (names.empty() ? "" : ":") + std::string(name ? name : "?");
    }
    return names;
}

// How an agent's first poll ended.
enum class FirstOutcome
{
    Answered,
    Refused,
    TimedOut,
    Failed,
};

// What the crowd has seen, shared by the agents' strands and the main thread.
struct Fleet
{
    Fleet(const Options& options, std::uint16_t port)
        : options(options), port(port), tls(asio::ssl::context::tls_client), work(asio::make_work_guard(io))
    {
        tls.set_verify_mode(asio::ssl::verify_none);
        if (options.clientGroups != "default" &&
            ::SSL_CTX_set1_groups_list(tls.native_handle(), options.clientGroups.c_str()) != 1)
            throw std::runtime_error("--client-groups: OpenSSL takes no such list: " + options.clientGroups);
        // One loopback source address per 5,000 agents: every re-poll leaves a closed connection waiting
        // out its TIME_WAIT, and the kernel's search for a free port of one address slows as they fill it.
        const int sources = options.agents / 5000 + 1;
        for (int s = 0; s < sources; ++s)
            sourceAddresses.push_back(asio::ip::make_address_v4(0x7F000001u + static_cast<unsigned>(s)));
    }

    void recordFirst(FirstOutcome outcome, double ms)
    {
        std::lock_guard lock(mutex);
        switch (outcome)
        {
        case FirstOutcome::Answered:
            firstAnswerMs.push_back(ms);
            break;
        case FirstOutcome::Refused:
            ++refused;
            break;
        case FirstOutcome::TimedOut:
            ++timedOut;
            break;
        case FirstOutcome::Failed:
            ++failed;
            break;
        }
        ++firstDone;
    }

    const Options& options;
    const std::uint16_t port;
    asio::io_context io;
    asio::ssl::context tls;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    std::vector<asio::ip::address_v4> sourceAddresses;

    std::mutex mutex;
    std::vector<double> firstAnswerMs;
    std::int64_t refused = 0;
    std::int64_t timedOut = 0;
    std::int64_t failed = 0;
    std::int64_t firstDone = 0;
    // Agents whose poll has been sent and not yet answered.
    std::atomic<std::int64_t> waiting{0};
    std::atomic<std::int64_t> jobs{0};
    std::atomic<std::int64_t> timeouts{0};
    std::atomic<std::int64_t> otherStatuses{0};
    std::atomic<std::int64_t> errors{0};
    std::atomic<int> failedShown{0};
    std::atomic<std::int64_t> fullHandshakes{0};
    std::atomic<std::int64_t> resumedHandshakes{0};
    // Replies whose session ended with close_notify, and those cut without it.
    std::atomic<std::int64_t> closedWithNotify{0};
    std::atomic<std::int64_t> closedWithout{0};
    std::atomic<std::int64_t> lastJobMs{0};
    // Set when the rule changes: every later rule version an agent takes counts, once per agent.
    std::atomic<bool> ruleChanged{false};
    Clock::time_point ruleChangeStart;
    std::vector<double> ruleReachedMs;
    const Clock::time_point epoch = Clock::now();

    std::int64_t sinceEpochMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - epoch).count();
    }
};

// One computer's agent: a status poll on a fresh TLS connection at a time, as agents poll.
class Agent : public std::enable_shared_from_this<Agent>
{
public:
    Agent(Fleet& fleet, int index)
        : m_fleet(fleet),
          m_index(index),
          m_name(fmt::format("bench-agent-{}", index)),
          m_strand(asio::make_strand(fleet.io)),
          m_timer(m_strand),
          m_random(static_cast<std::uint32_t>(index))
    {
    }

    void start()
    {
        asio::post(m_strand, [self = shared_from_this()] {
            self->m_firstStart = Clock::now();
            self->poll();
        });
    }

    // Closes the connection of the waiting poll without a word, as an agent that is switched off.
    void leave()
    {
        asio::post(m_strand, [self = shared_from_this()] {
            self->m_leaving = true;
            self->m_timer.cancel();
            if (self->m_stream)
            {
                boost::system::error_code ignored;
                self->m_stream->lowest_layer().close(ignored);
            }
        });
    }

private:
    void poll()
    {
        if (m_leaving)
            return;
        ++m_generation;
        m_timedOut = false;
        m_reply.clear();
        const std::string content = m_state.body();
        m_request = fmt::format("POST /CONTROL/STATUS/{} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                "Content-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
                                m_name, content.size(), content);
        m_stream = std::make_unique<asio::ssl::stream<tcp::socket>>(m_strand, m_fleet.tls);
        boost::system::error_code error;
        tcp::socket& socket = m_stream->next_layer();
        socket.open(tcp::v4(), error);
        // Bound with a port of 0, the kernel picks the port at bind time by a search that grows with the
        // sockets already bound; left to connect, it takes one of the address and port pair in constant time.
        if (!error)
        {
            const int yes = 1;
            if (::setsockopt(socket.native_handle(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes) != 0)
                error.assign(errno, boost::system::system_category());
        }
        if (!error)
            socket.bind(
                tcp::endpoint(
                    m_fleet.sourceAddresses[static_cast<std::size_t>(m_index) % m_fleet.sourceAddresses.size()], 0),
                error);
        if (error)
        {
            finish(error);
            return;
        }
        // A first poll gets its answer at once (the new computer's jobs); a later one waits past the server's
        // own deadline only when something is wrong.
        m_timer.expires_after(m_first ? std::chrono::seconds(m_fleet.options.enrolTimeout) : std::chrono::seconds(600));
        m_timer.async_wait([self = shared_from_this(), generation = m_generation](const boost::system::error_code& e) {
            if (e || generation != self->m_generation || !self->m_stream)
                return;
            self->m_timedOut = true;
            boost::system::error_code ignored;
            self->m_stream->lowest_layer().close(ignored);
        });
        m_phase = "connect";
        socket.async_connect(tcp::endpoint(asio::ip::address_v4::loopback(), m_fleet.port),
                             [self = shared_from_this()](const boost::system::error_code& e) {
                                 if (e)
                                     return self->finish(e);
                                 self->m_phase = "handshake";
                                 // As an agent does: the session of the last poll, when the server ended
                                 // that one properly, saves the full handshake.
                                 if (self->m_session)
                                     ::SSL_set_session(self->m_stream->native_handle(), self->m_session.get());
                                 self->m_stream->async_handshake(
                                     asio::ssl::stream_base::client,
                                     [self](const boost::system::error_code& e2) { self->onHandshake(e2); });
                             });
    }

    void onHandshake(const boost::system::error_code& error)
    {
        if (error)
            return finish(error);
        (::SSL_session_reused(m_stream->native_handle()) ? m_fleet.resumedHandshakes : m_fleet.fullHandshakes)
            .fetch_add(1);
        m_phase = "write";
        asio::async_write(*m_stream, asio::buffer(m_request),
                          [self = shared_from_this()](const boost::system::error_code& e, std::size_t) {
                              if (e)
                                  return self->finish(e);
                              self->m_phase = "read";
                              self->m_counted = true;
                              self->m_fleet.waiting.fetch_add(1);
                              self->read();
                          });
    }

    void read()
    {
        m_stream->async_read_some(
            asio::buffer(m_buffer), [self = shared_from_this()](const boost::system::error_code& e, std::size_t n) {
                self->m_reply.append(self->m_buffer.data(), n);
                if (!e)
                    return self->read();
                // The server closes after its one reply, with or without TLS's goodbye;
                // only a session ended with its goodbye (eof) can be resumed.
                if (e == asio::error::eof)
                {
                    // The goodbye counts as answered: the library forgets the
                    // session of a stream freed without one.
                    SSL* ssl = self->m_stream->native_handle();
                    ::SSL_set_shutdown(ssl, ::SSL_get_shutdown(ssl) | SSL_SENT_SHUTDOWN);
                    self->m_session.reset(::SSL_get1_session(ssl));
                }
                // An agent that leaves closes its own socket: that reply never came, and says nothing of the server.
                if (!self->m_leaving)
                    (e == asio::error::eof ? self->m_fleet.closedWithNotify : self->m_fleet.closedWithout).fetch_add(1);
                if (e == asio::error::eof || e == asio::ssl::error::stream_truncated)
                    return self->finish({});
                self->finish(e);
            });
    }

    void finish(const boost::system::error_code& error)
    {
        ++m_generation;
        m_timer.cancel();
        if (m_counted)
            m_fleet.waiting.fetch_sub(1);
        m_counted = false;
        if (m_stream)
        {
            boost::system::error_code ignored;
            m_stream->lowest_layer().close(ignored);
        }
        m_stream.reset();
        if (m_leaving)
            return;

        const httptest::RawReply reply{m_reply, {}};
        const int status = error ? 0 : reply.status();
        if (m_first)
        {
            m_first = false;
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - m_firstStart).count();
            FirstOutcome outcome = FirstOutcome::Answered;
            if (m_timedOut)
                outcome = FirstOutcome::TimedOut;
            else if (error == asio::error::connection_refused)
                outcome = FirstOutcome::Refused;
            else if (status == 0)
                outcome = FirstOutcome::Failed;
            m_fleet.recordFirst(outcome, ms);
            if (outcome == FirstOutcome::Failed && m_fleet.failedShown.fetch_add(1) < 5)
                std::cerr << fmt::format("{}: first poll failed at {}: {}\n", m_name, m_phase,
                                         error ? error.message() : m_reply.substr(0, 200));
            if (m_fleet.options.firstPollOnly)
                return;
        }
        if (status == 200)
        {
            act(reply.body());
            return poll();
        }
        if (status == 408)
        {
            m_fleet.timeouts.fetch_add(1);
            return poll();
        }
        if (status == 0)
            m_fleet.errors.fetch_add(1);
        else
            m_fleet.otherStatuses.fetch_add(1);
        // Refused or broken: again after a second or so, as agents retry.
        m_timer.expires_after(std::chrono::milliseconds(500 + m_random() % 1000));
        m_timer.async_wait([self = shared_from_this(), generation = m_generation](const boost::system::error_code& e) {
            if (!e && generation == self->m_generation)
                self->poll();
        });
    }

    // Takes a job's news into the agent's state, as the agent does, so that the job is not offered again.
    void act(const std::string& text)
    {
        m_fleet.jobs.fetch_add(1);
        m_fleet.lastJobMs.store(m_fleet.sinceEpochMs());
        const std::int64_t held = m_state.rulesVersion();
        m_state.act(text);
        if (m_fleet.ruleChanged.load() && m_state.rulesVersion() != held && !m_reachedByRule)
        {
            m_reachedByRule = true;
            std::lock_guard lock(m_fleet.mutex);
            m_fleet.ruleReachedMs.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - m_fleet.ruleChangeStart).count());
        }
    }

    Fleet& m_fleet;
    const int m_index;
    const std::string m_name;
    asio::strand<asio::io_context::executor_type> m_strand;
    asio::steady_timer m_timer;
    std::mt19937 m_random;
    std::unique_ptr<asio::ssl::stream<tcp::socket>> m_stream;
    struct SessionFree
    {
        void operator()(SSL_SESSION* session) const { ::SSL_SESSION_free(session); }
    };
    std::unique_ptr<SSL_SESSION, SessionFree> m_session;
    std::string m_request;
    std::string m_reply;
    std::array<char, 8192> m_buffer{};
    std::uint64_t m_generation = 0;
    const char* m_phase = "";
    bool m_first = true;
    bool m_timedOut = false;
    bool m_counted = false;
    bool m_leaving = false;
    bool m_reachedByRule = false;
    Clock::time_point m_firstStart;

    // What the agent tells the server it holds.
    vqtest::AgentState m_state;
};

// How long the resident size is watched once the agents have left: past the server's period of returning
// its freed heap.
constexpr int kFreedHeapReturnWaitSeconds = 40;

// Raises the descriptor limit to the hard one: the server, a child, inherits it.
void raiseDescriptorLimit(int agents)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < static_cast<rlim_t>(agents) + 1000)
        std::cerr << fmt::format("warning: {} descriptors at most for {} agents; raise the hard limit first\n",
                                 limit.rlim_cur, agents);
}

template <typename Condition>
bool waitUntil(Condition&& condition, std::chrono::seconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (!condition())
    {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

const char* const kRule =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>Idle agents bench rule</name>"
    "<category>Test</category><severity>60</severity></description><definition><process>"
    "<condition component=\"FileItem\" property=\"FileName\" condition=\"is\" value=\"idlebench.exe\"/>"
    "</process></definition><actions><action name=\"TriggerDetection\"/></actions></rule>";

httptest::RawReply consoleCall(std::uint16_t port, const std::string& method, const std::string& path,
                               const std::string& body, const std::string& token = "")
{
    std::string request = fmt::format("{} {} HTTP/1.1\r\nHost: console\r\nConnection: close\r\n", method, path);
    if (!token.empty())
        request += "Authorization: Bearer " + token + "\r\n";
    request += fmt::format("Content-Length: {}\r\n\r\n{}", body.size(), body);
    return httptest::roundTrip(port, request, true);
}

// The statements the database has run so far (all its clients: a private MariaDB says the most).
std::int64_t databaseStatements(const vqtest::ShippedDataAccess& data)
{
    const std::string text = data.query("SHOW GLOBAL STATUS LIKE 'Questions'");
    const std::size_t tab = text.find('\t');
    return tab == std::string::npos ? 0 : std::stoll(text.substr(tab + 1));
}

int run(const Options& options)
{
    raiseDescriptorLimit(options.agents);
    vqtest::TempDir dir("vq-bench-idle-agents");
    vqtest::ShippedDataAccess data("bench_agents");
    httptest::TestCertificates certificates(dir.path() / "certificates");
    const std::string databaseCpus = benchload::databaseCpusFor(options.databaseCpus, options.serverCpus);
    if (!options.databasePid.empty() && !databaseCpus.empty())
        benchload::pinProcess(options.databasePid, databaseCpus);

    std::string agentsPkcs12 = certificates.serverPkcs12;
    if (options.serverKey == "rsa")
    {
        // The key scripts/run makes for a new installation.
        const std::string folder = (dir.path() / "certificates").string();
        const std::string command =
            "cd '" + folder +
            "' && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -keyout rsa.key -out rsa.pem "
            "&& openssl pkcs12 -export -inkey rsa.key -in rsa.pem -out rsa.p12 -passout pass:secret";
        std::string output;
        if (httptest::runCommand(command, output) != 0)
            throw std::runtime_error("cannot make the RSA certificate: " + output);
        agentsPkcs12 = folder + "/rsa.p12";
    }
    const std::uint16_t agentsPort = vqtest::freeLocalPort();
    const std::uint16_t consolePort = vqtest::freeLocalPort();
    std::vector<std::string> settings = benchload::baseServerSettings(dir.path());
    settings.insert(settings.end(),
                    {
                        "VQ_Server_PortForWeb=0",
                        "VQ_Server_PortForSecureWeb=" + std::to_string(consolePort),
                        "VQ_Server_CertificateFileForWeb=" + certificates.serverPkcs12,
                        "VQ_Server_CertificatePasswordForWeb=secret",
                        "VQ_Server_PortForAgents=" + std::to_string(agentsPort),
                        "VQ_Server_CertificateFileForAgents=" + agentsPkcs12,
                        "VQ_Server_CertificatePasswordForAgents=secret",
                        "VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555, admin",
                    });
    for (const std::string& setting : options.settings)
    {
        const std::size_t equals = setting.find('=');
        if (equals == std::string::npos)
            throw std::runtime_error("--set takes NAME=VALUE, not " + setting);
        std::string name = setting.substr(0, equals);
        std::replace(name.begin(), name.end(), '.', '_');
        settings.push_back("VQ_" + name + setting.substr(equals));
    }
    if (options.maxWaiting > 0)
        settings.push_back("VQ_Server_MaxWaitingStatusPolls=" + std::to_string(options.maxWaiting));
    const auto& mariadb = vqtest::MariaDbServer::fromEnvironment();
    for (const std::string& entry : std::vector<std::string>{
             "VQ_Database_DBMS=MySQL", "VQ_MySql_Server=tcp://127.0.0.1:" + std::to_string(mariadb.port),
             "VQ_MySql_Database=" + data.database().name(), "VQ_MySql_User=" + mariadb.user,
             "VQ_MySql_Password=" + mariadb.password})
        settings.push_back(entry);

    benchload::ServerUnderLoad server(options.server, {"--wait", "100000", "--mockCloud"}, settings,
                                      dir.path() / "server.log", options.serverCpus);
    if (!server.waitFor("Data server has started", std::chrono::seconds(300)))
    {
        // The folder goes with the benchmark: the log's end is all that tells why.
        std::ifstream log(dir.path() / "server.log");
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        throw std::runtime_error("the server did not start; its output ends:\n" +
                                 text.substr(text.size() > 4000 ? text.size() - 4000 : 0));
    }
    const pid_t pid = server.pid();
    const long rssAtStart = benchload::residentKiB(pid);
    const std::size_t fdsAtStart = benchload::openDescriptorsOf(pid);
    const double loadAtStart = benchload::loadAverage();
    const benchload::MachineTime machineAtStart = benchload::machineTime();
    std::cout << fmt::format("server {} (pid {}), agents' port {}, {} agents opened at {}/s, {} s steady\n",
                             options.server, pid, agentsPort, options.agents, options.rate, options.seconds)
              << std::flush;

    Fleet fleet(options, agentsPort);
    const std::string clientGroupsOffered = offeredGroups(fleet.tls.native_handle());
    std::vector<std::thread> threads;
    for (int t = 0; t < options.threads; ++t)
        threads.emplace_back([&fleet] { fleet.io.run(); });
    std::vector<std::shared_ptr<Agent>> agents;
    agents.reserve(static_cast<std::size_t>(options.agents));

    // The enrolment: new computers' first polls at the rate, until every one has its first answer.
    const double cpuAtStart = benchload::processorSeconds(pid);
    // The agents' own processor time: a client short of processors would cap the rate it measures.
    const double clientCpuAtStart = benchload::processorSeconds(::getpid());
    const std::int64_t statementsAtStart = databaseStatements(data);
    const long long overflowsAtStart = benchload::listenOverflows();
    const auto enrolStart = Clock::now();
    for (int i = 0; i < options.agents; ++i)
    {
        std::this_thread::sleep_until(
            enrolStart + std::chrono::microseconds(static_cast<std::int64_t>(i) * 1'000'000 / options.rate));
        agents.push_back(std::make_shared<Agent>(fleet, i));
        agents.back()->start();
    }
    waitUntil(
        [&] {
            std::lock_guard lock(fleet.mutex);
            return fleet.firstDone == options.agents;
        },
        std::chrono::seconds(options.enrolTimeout + 60));
    const double enrolSeconds = std::chrono::duration<double>(Clock::now() - enrolStart).count();
    // Marks in the output, so that a profiler started beside the run can take one phase alone.
    std::cout << fmt::format("enrolment ended after {:.1f} s\n", enrolSeconds) << std::flush;
    const double enrolCpu = benchload::processorSeconds(pid) - cpuAtStart;
    const double clientEnrolCpu = benchload::processorSeconds(::getpid()) - clientCpuAtStart;
    const std::int64_t enrolStatements = databaseStatements(data) - statementsAtStart;
    const long rssEnrolled = benchload::residentKiB(pid);
    const long long overflowsInEnrolment = benchload::listenOverflows() - overflowsAtStart;
    const bool idle = !options.firstPollOnly;

    // Every agent waits, and no job has come for a while: the steady state.
    const bool settled = idle && waitUntil(
                                     [&] {
                                         return fleet.waiting.load() == options.agents &&
                                                fleet.sinceEpochMs() - fleet.lastJobMs.load() > 3000;
                                     },
                                     std::chrono::seconds(120 + options.agents / 100));
    const double settleCpu = benchload::processorSeconds(pid) - cpuAtStart;
    const std::int64_t jobsToSettle = fleet.jobs.load();
    const std::int64_t timeoutsBefore = fleet.timeouts.load();
    const double cpuBefore = benchload::processorSeconds(pid);
    const std::int64_t statementsBefore = databaseStatements(data);
    const auto steadyStart = Clock::now();
    if (idle)
        std::cout << "steady state from now\n" << std::flush;
    std::int64_t leastWaiting = options.agents;
    while (idle && Clock::now() - steadyStart < std::chrono::seconds(options.seconds))
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        leastWaiting = std::min<std::int64_t>(leastWaiting, fleet.waiting.load());
    }
    const double steadyWindow = std::chrono::duration<double>(Clock::now() - steadyStart).count();
    const double steadyCpu = benchload::processorSeconds(pid) - cpuBefore;
    const long rssSteady = benchload::residentKiB(pid);
    const std::size_t fdsSteady = benchload::openDescriptorsOf(pid);
    const std::int64_t timeoutsInWindow = fleet.timeouts.load() - timeoutsBefore;
    // Read after the window's figures: the query itself is one statement more, not one of the window's.
    const std::int64_t statementsInWindow = databaseStatements(data) - statementsBefore - 1;

    // A rule change from the console: the new rule version must reach every waiting agent.
    std::optional<double> ruleAll;
    double ruleMedian = 0;
    double ruleTenth = 0;
    double ruleNinetieth = 0;
    std::size_t ruleReached = 0;
    // Processor time of the server and of the agents while the change spreads: which side holds it back.
    double fanOutServerCpu = 0;
    double fanOutClientCpu = 0;
    double fanOutSeconds = 0;
    // The console's own call: the agents cannot hear of the rule before the server has stored it.
    double ruleStoredSeconds = 0;
    const httptest::RawReply login = idle ? consoleCall(consolePort, "POST", "/FRONTEND/LOGIN",
                                                        R"({"username": "alice", "password": "alice-password"})")
                                          : httptest::RawReply{};
    const std::string token = login.header("X-Security-Token").value_or("");
    if (!idle)
    {
        // No agent waits: there is nobody for a rule change to reach.
    }
    else if (token.empty())
        std::cerr << "console login failed: " << login.bytes.substr(0, 300) << "\n";
    else
    {
        const double serverCpuAtChange = benchload::processorSeconds(pid);
        const double clientCpuAtChange = benchload::processorSeconds(::getpid());
        fleet.ruleChangeStart = Clock::now();
        fleet.ruleChanged = true;
        std::cout << "the rule changes now\n" << std::flush;
        const httptest::RawReply created = consoleCall(consolePort, "PUT", "/FRONTEND/RULE", kRule, token);
        ruleStoredSeconds = std::chrono::duration<double>(Clock::now() - fleet.ruleChangeStart).count();
        if (created.status() != 200)
            std::cerr << "the rule was not created: " << created.bytes.substr(0, 300) << "\n";
        const auto all = [&] {
            std::lock_guard lock(fleet.mutex);
            return fleet.ruleReachedMs.size() >= static_cast<std::size_t>(options.agents);
        };
        waitUntil(all, std::chrono::seconds(120));
        fanOutSeconds = std::chrono::duration<double>(Clock::now() - fleet.ruleChangeStart).count();
        std::cout << fmt::format("the change has spread after {:.1f} s\n", fanOutSeconds) << std::flush;
        fanOutServerCpu = benchload::processorSeconds(pid) - serverCpuAtChange;
        fanOutClientCpu = benchload::processorSeconds(::getpid()) - clientCpuAtChange;
        std::lock_guard lock(fleet.mutex);
        ruleReached = fleet.ruleReachedMs.size();
        if (ruleReached == static_cast<std::size_t>(options.agents))
            ruleAll = percentile(fleet.ruleReachedMs, 1.0);
        ruleMedian = percentile(fleet.ruleReachedMs, 0.5);
        ruleTenth = percentile(fleet.ruleReachedMs, 0.1);
        ruleNinetieth = percentile(fleet.ruleReachedMs, 0.9);
    }

    // The agents leave without a word: their sockets must be let go at once, not at the polls' deadline.
    for (const auto& agent : agents)
        agent->leave();
    const auto leaveStart = Clock::now();
    // Back to the steady count less one per agent (a few more or less: database connections come and go).
    const std::size_t fdsWithoutAgents = fdsSteady - std::min<std::size_t>(fdsSteady, options.agents);
    // With first polls only, every agent has gone already: there is nothing to wait for.
    const bool released = !idle || waitUntil([&] { return benchload::openDescriptorsOf(pid) <= fdsWithoutAgents + 4; },
                                             std::chrono::seconds(60));
    const double releaseSeconds = std::chrono::duration<double>(Clock::now() - leaveStart).count();
    const std::size_t fdsAfter = benchload::openDescriptorsOf(pid);
    const long rssAfter = benchload::residentKiB(pid);
    // The server gives its freed heap back to the system on a period (Server.FreedHeapReturnInterval, 30 s by
    // default): the resident size a crowd leaves behind is the one after the next return.
    long rssReturned = rssAfter;
    const auto returnStart = Clock::now();
    while (Clock::now() - returnStart < std::chrono::seconds(kFreedHeapReturnWaitSeconds))
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        rssReturned = std::min(rssReturned, benchload::residentKiB(pid));
    }
    const std::int64_t stored =
        std::stoll("0" + data.query("SELECT COUNT(*) FROM clients_groups WHERE name LIKE 'bench-agent-%'"));
    const double loadAtEnd = benchload::loadAverage();
    const double stolen = benchload::stolenPercent(machineAtStart, benchload::machineTime());

    fleet.work.reset();
    fleet.io.stop();
    for (std::thread& thread : threads)
        thread.join();
    server.stop(SIGTERM);

    std::vector<double> firstMs;
    std::int64_t refused = 0;
    std::int64_t timedOut = 0;
    std::int64_t failed = 0;
    {
        std::lock_guard lock(fleet.mutex);
        firstMs = fleet.firstAnswerMs;
        refused = fleet.refused;
        timedOut = fleet.timedOut;
        failed = fleet.failed;
    }
    const double agentsK = static_cast<double>(options.agents) / 1000.0;
    // The figures of waiting agents: with first polls only, no agent waits and they would read as failures.
    const auto whileWaiting = [idle](std::string figure) {
        return idle ? std::move(figure) : std::string("not measured (first polls only: no agent waits)");
    };
    const std::vector<Row> rows = {
        {"server and database processors",
         fmt::format("server {}, database {}", options.serverCpus.empty() ? "any" : options.serverCpus,
                     options.databasePid.empty() ? std::string("not pinned (--database-pid)")
                                                 : (databaseCpus.empty() ? std::string("any") : databaseCpus))},
        {"agents (new computers)", fmt::format("{}, first polls opened at {}/s; the listener's key {}", options.agents,
                                               options.rate, options.serverKey == "rsa" ? "RSA 2048" : "EC P-256")},
        {"TLS groups the agents offer",
         options.clientGroups == "default"
             ? fmt::format("the machine's OpenSSL default ({})", clientGroupsOffered)
             : fmt::format("{} (the first one's key share in the ClientHello)", options.clientGroups)},
        {"first polls answered",
         fmt::format("{} of {} ({} refused, {} timed out after {} s, {} failed)", firstMs.size(), options.agents,
                     refused, timedOut, options.enrolTimeout, failed)},
        {"accept-queue overflows (kernel)",
         overflowsAtStart < 0
             ? std::string("not readable")
             : fmt::format("{} in the enrolment, {} in the whole run (all of the machine's listeners; each a "
                           "handshake's last step dropped: the connection completes at a retransmission a second or "
                           "more later, or is reset once the retries run out)",
                           overflowsInEnrolment, benchload::listenOverflows() - overflowsAtStart)},
        {"first answer p50 / p99 / max", fmt::format("{:.0f} / {:.0f} / {:.0f} ms", percentile(firstMs, 0.5),
                                                     percentile(firstMs, 0.99), percentile(firstMs, 1.0))},
        {"enrolment", fmt::format("{:.1f} s, {:.0f} computers/s; {} computers stored; the agents used {:.0f} % of "
                                  "a core ({} threads)",
                                  enrolSeconds, static_cast<double>(options.agents) / enrolSeconds, stored,
                                  clientEnrolCpu * 100 / enrolSeconds, options.threads)},
        {"server CPU per registration",
         idle ? fmt::format("{:.2f} ms (first poll; {:.2f} ms with the {} jobs until all wait)",
                            enrolCpu * 1000 / options.agents, settleCpu * 1000 / options.agents, jobsToSettle)
              : fmt::format("{:.2f} ms (first poll)", enrolCpu * 1000 / options.agents)},
        {"database statements per registration",
         fmt::format("{:.1f} (first poll)", static_cast<double>(enrolStatements) / options.agents)},
        {"steady state reached", whileWaiting(settled ? "yes" : "no (some agents never settled)")},
        {"server CPU, steady",
         whileWaiting(fmt::format("{:.2f} % of a core over {:.0f} s", steadyCpu * 100 / steadyWindow, steadyWindow))},
        {"server RSS", fmt::format("{} MiB at start, {} MiB steady, {} MiB after the agents left, {} MiB within {} s "
                                   "more (least seen)",
                                   rssAtStart / 1024, rssSteady / 1024, rssAfter / 1024, rssReturned / 1024,
                                   kFreedHeapReturnWaitSeconds)},
        {"RSS per 1,000 known computers",
         fmt::format("{:.1f} MiB (after the enrolment, {} MiB)",
                     static_cast<double>(rssEnrolled - rssAtStart) / 1024 / agentsK, rssEnrolled / 1024)},
        {"RSS per 1,000 agents",
         whileWaiting(fmt::format("{:.1f} MiB", static_cast<double>(rssSteady - rssAtStart) / 1024 / agentsK))},
        {"server fds, steady",
         whileWaiting(fmt::format("{} = agents + {} (at start {}); least agents waiting {}", fdsSteady,
                                  static_cast<std::int64_t>(fdsSteady) - options.agents, fdsAtStart, leastWaiting))},
        {"re-polls after 408 in the window", whileWaiting(std::to_string(timeoutsInWindow))},
        // Each re-poll is a new connection, a resumed handshake, the poll's jobs and the 408 that ends it.
        {"server CPU per re-poll",
         whileWaiting(timeoutsInWindow > 0
                          ? fmt::format("{:.3f} ms ({:.2f} database statements per re-poll, {} in the window)",
                                        steadyCpu * 1000 / static_cast<double>(timeoutsInWindow),
                                        static_cast<double>(statementsInWindow) / static_cast<double>(timeoutsInWindow),
                                        statementsInWindow)
                          : std::string("no re-poll in the window"))},
        {"rule change reaches every agent",
         whileWaiting(ruleAll ? fmt::format("{:.2f} s (p10 / p50 / p90 {:.2f} / {:.2f} / {:.2f} s)", *ruleAll / 1000,
                                            ruleTenth / 1000, ruleMedian / 1000, ruleNinetieth / 1000)
                              : fmt::format("no: {} of {} agents within 120 s", ruleReached, options.agents))},
        {"CPU while the change spreads",
         whileWaiting(fmt::format("server {:.2f} s ({:.0f} % of a core; {:.3f} ms per agent), agents {:.2f} s, over "
                                  "{:.1f} s; the console's rule call took {:.2f} s",
                                  fanOutServerCpu, fanOutSeconds > 0 ? fanOutServerCpu * 100 / fanOutSeconds : 0.0,
                                  fanOutServerCpu * 1000 / options.agents, fanOutClientCpu, fanOutSeconds,
                                  ruleStoredSeconds))},
        {"fds after the agents left",
         fmt::format("{} ({} in {:.1f} s)", fdsAfter, released ? "back" : "not back", releaseSeconds)},
        // An agent resumes the session of its last poll when the server ended that one with close_notify.
        {"TLS handshakes full / resumed",
         fmt::format("{} / {} (replies ended with close_notify {}, without {})", fleet.fullHandshakes.load(),
                     fleet.resumedHandshakes.load(), fleet.closedWithNotify.load(), fleet.closedWithout.load())},
        {"errors / other statuses, whole run", fmt::format("{} / {}", fleet.errors.load(), fleet.otherStatuses.load())},
        {"load average (1 min)", fmt::format("{:.1f} at the start, {:.1f} at the end", loadAtStart, loadAtEnd)},
        {"processor time stolen by the host", fmt::format("{:.1f} % of the machine's, in the run", stolen)},
    };
    benchload::printFigures(rows);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return benchload::runProgram("bench_idle_agents", [&] { return run(parse(argc, argv)); });
}
