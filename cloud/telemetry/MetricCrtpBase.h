#pragma once

#include <memory>

#include "cloud/telemetry/MetricInterface.h"
#include "cloud/telemetry/MetricVisitor.h"

namespace telemetry
{

// clone, accept and merge written once for every concrete metric type.
template <typename Derived>
class MetricCrtpBase : public MetricInterface
{
public:
    std::unique_ptr<MetricInterface> clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }

    void accept(MetricVisitor& visitor) const override { visitor.visit(static_cast<const Derived&>(*this)); }

    // Only a metric of exactly this class reaches mergeFrom: the visitor's other visits do nothing.
    void merge(const MetricInterface& other) override
    {
        class SameTypeMerger : public MetricVisitor
        {
        public:
            explicit SameTypeMerger(Derived& target) : m_target(target) {}
            using MetricVisitor::visit;
            void visit(const Derived& other) override { m_target.mergeFrom(other); }

        private:
            Derived& m_target;
        };
        SameTypeMerger merger(static_cast<Derived&>(*this));
        other.accept(merger);
    }
};

}  // namespace telemetry
