/*
 * Wraps PBEParser for passes over one bundle: prepareBundle decodes it and copies out its ids,
 * then processRecords can run with different masks and consumers, with resetProcessState between
 * passes. Events leave the parser through the tunnel, which forwards them to the current consumer.
 * A database error in a consumer is stored there, crosses the parser as TunnelledDatabaseError,
 * and is raised again in its own type by processRecords.
 */
#include "events/ingestion/PBEPassParser.h"

#include <algorithm>
#include <utility>

#include "db/SQLException.h"

#include "events/parser/PBEParser.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

PBEPassParser::PBEPassParser(IReporting& reporting, IEventsConsumer& consumer, int maxProcessDepth,
                             utils::ITimeSource& time, const Settings& settings)
    : m_tunnel(consumer),
      m_parser(std::make_unique<PBEParser>(reporting, &m_tunnel, maxProcessDepth, time, settings.decodeLimits)),
      m_scriptDecoder(settings.scriptDecoder)
{
    m_parser->setScriptContentDecoder(m_scriptDecoder.get());
    m_parser->setFileIoDeliveryLimit(settings.fileIoDeliveryLimit);
}

namespace
{

// Not a std::exception: the parser lets it through to the pass.
struct TunnelledDatabaseError
{
};

}  // namespace

bool PBEPassParser::DatabaseErrorTunnel::consume(BaseEvent& event)
{
    try
    {
        return m_target->consume(event);
    }
    catch (const dbc::SQLException&)
    {
        // The exception_ptr refers to the exception with its full type, so one derived from
        // SQLException is not sliced.
        m_caught = std::current_exception();
        throw TunnelledDatabaseError{};
    }
}

void PBEPassParser::DatabaseErrorTunnel::rethrowCaught()
{
    // Cleared before rethrowing, so that a later pass cannot raise an old error.
    if (m_caught)
        std::rethrow_exception(std::exchange(m_caught, nullptr));
}

PBEPassParser::~PBEPassParser() = default;

bool PBEPassParser::prepareBundle(std::string_view body)
{
    if (!m_parser->prepareBundle(body))
        return false;
    if (const pbEvents::EventLog* log = m_parser->bundle())
    {
        if (log->has_databaseid())
            m_databaseId = log->databaseid();
        // The copy fills a 16-byte uuid, so a field of another length, say 15 or 20 bytes, is
        // ignored rather than copied short or past the end.
        if (log->has_bundleuuid() && log->bundleuuid().size() == boost::uuids::uuid::static_size())
        {
            boost::uuids::uuid uuid;
            std::copy(log->bundleuuid().begin(), log->bundleuuid().end(), uuid.begin());
            m_bundleUuid = uuid;
        }
    }
    return true;
}

void PBEPassParser::setConsumer(IEventsConsumer& consumer)
{
    // The parser holds the tunnel's address, so switching the tunnel's target redirects events
    // without rebuilding the parser.
    m_tunnel.setTarget(consumer);
}

bool PBEPassParser::processRecords(unsigned passMask)
{
    try
    {
        return m_parser->processRecords(static_cast<int>(passMask));
    }
    catch (const TunnelledDatabaseError&)
    {
        m_tunnel.rethrowCaught();
        // Reached only if no error was stored; consume stores one before it throws.
        throw;
    }
}

void PBEPassParser::resetProcessState()
{
    m_parser->clearBetweenPasses();
}

std::optional<EvaluatedWithVersions> PBEPassParser::evaluatedWith() const
{
    const auto& versions = m_parser->evaluatedWith();
    if (!versions)
        return std::nullopt;
    return EvaluatedWithVersions{versions->rulesVersion, versions->exclusionsVersion, versions->safeFlagsVersion,
                                 versions->modulesTagsVersion};
}

std::optional<std::string> PBEPassParser::databaseId() const
{
    return m_databaseId;
}

std::optional<boost::uuids::uuid> PBEPassParser::bundleUuid() const
{
    return m_bundleUuid;
}

void PBEPassParser::releaseBundle()
{
    m_parser->releaseBundle();
}

BundlePassParserFactory PBEPassParser::factory(IReporting& reporting, utils::ITimeSource& time, Settings settings)
{
    // The settings move into the closure and serve every parser it makes, all sharing one script
    // decoder; reporting and time are captured by reference.
    return [&reporting, &time, settings = std::move(settings)](
               IEventsConsumer& consumer, int maxProcessDepth) -> std::unique_ptr<IBundlePassParser> {
        return std::make_unique<PBEPassParser>(reporting, consumer, maxProcessDepth, time, settings);
    };
}

}  // namespace events
