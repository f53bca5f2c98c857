/*
 * Turns a strip snapshot into topic and payload pairs, which go out through the caller's publish
 * function or, for watts and cost, by way of the publish gate.
 */
#include "mqtt/strip_topics.h"

#include <string>

namespace mxt::mqtt {

void PublishStates(const StripSnapshot& snapshot, const Topics& topics,
                   const PublishGate::Publish& retained) {
    if (snapshot.confirmedMask < 0) {
        return;
    }
    for (int n = 1; n <= kOutletCount; ++n) {
        // Bit n - 1 holds outlet n: a mask of 5 (binary 101) gives ON for outlets 1 and 3 and OFF
        // for the rest.
        retained(topics.State(n), ((snapshot.confirmedMask >> (n - 1)) & 1) != 0 ? "ON" : "OFF");
    }
}

void OfferReadings(const StripSnapshot& snapshot, const Topics& topics, PublishGate& gate,
                   int64_t now, const PublishGate::Publish& retained) {
    for (int n = 1; n <= kOutletCount; ++n) {
        const auto& reading = snapshot.readings[static_cast<size_t>(n - 1)];
        if (!reading) {
            continue;
        }
        gate.Offer(topics.Power(n), std::to_string(reading->watts), now);
        gate.Offer(topics.Cost(n), CostText(reading->costTenths), now);
        retained(topics.Alarm(n), reading->alarm ? "ON" : "OFF");
    }
}

}  // namespace mxt::mqtt
