#pragma once

#include <cstdint>
#include <exception>
#include <memory>

#include "events/model/IEventsConsumer.h"

#include "events/ingestion/IBundlePassParser.h"
#include "events/schema/BundleDecodeLimits.h"
#include "events/schema/FileIoDeliveries.h"

class IReporting;
namespace bundle
{
class AmsiContentDecoder;
}
namespace utils
{
class ITimeSource;
}

namespace events
{

class PBEParser;

// The bundle parser as the processing passes use it.
class PBEPassParser : public IBundlePassParser
{
public:
    // What every parser of the upload road reads from the settings, once.
    struct Settings
    {
        // Decodes agents' encoded script content; without one such content is refused record by record.
        std::shared_ptr<const bundle::AmsiContentDecoder> scriptDecoder;
        // Caps how often one file read-write record hands its event on.
        std::uint32_t fileIoDeliveryLimit = bundle::FileIoDeliveries::kDefaultLimit;
        bundle::BundleDecodeLimits decodeLimits;
    };

    PBEPassParser(IReporting& reporting, IEventsConsumer& consumer, int maxProcessDepth, utils::ITimeSource& time,
                  const Settings& settings);
    ~PBEPassParser() override;

    bool prepareBundle(std::string_view body) override;
    void setConsumer(IEventsConsumer& consumer) override;
    bool processRecords(unsigned passMask) override;
    void resetProcessState() override;
    std::optional<EvaluatedWithVersions> evaluatedWith() const override;
    std::optional<std::string> databaseId() const override;
    std::optional<boost::uuids::uuid> bundleUuid() const override;
    void releaseBundle() override;

    // Parsers over the process's bundle parser; both references outlive every parser made.
    static BundlePassParserFactory factory(IReporting& reporting, utils::ITimeSource& time, Settings settings);

private:
    // Carries a database error of the consumers through the parser, which takes a runtime error as a
    // refusal of the record: a database that is away says nothing about the bundle.
    class DatabaseErrorTunnel : public IEventsConsumer
    {
    public:
        explicit DatabaseErrorTunnel(IEventsConsumer& target) noexcept : m_target(&target) {}
        void setTarget(IEventsConsumer& target) noexcept { m_target = &target; }
        bool consume(BaseEvent& event) override;
        void flush() override { m_target->flush(); }
        bool checkState() override { return m_target->checkState(); }
        // Rethrows the error caught since the last call, if any.
        void rethrowCaught();

    private:
        IEventsConsumer* m_target;
        std::exception_ptr m_caught;
    };

    DatabaseErrorTunnel m_tunnel;
    std::unique_ptr<PBEParser> m_parser;
    // Read when the bundle is prepared, so that they outlive the release of its decoded message.
    std::optional<std::string> m_databaseId;
    std::optional<boost::uuids::uuid> m_bundleUuid;
    std::shared_ptr<const bundle::AmsiContentDecoder> m_scriptDecoder;
};

}  // namespace events
