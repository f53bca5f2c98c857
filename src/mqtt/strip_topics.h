// What the strip's snapshot says on its topics, for the bridge and the
// program alike: the state topics only as the strip confirmed them, the
// readings of the live outlets (power and cost through the publish gate,
// the alarm at once).
#pragma once

#include <cstdint>

#include "mqtt/publish_gate.h"
#include "mqtt/topics.h"
#include "strip/strip_types.h"

namespace mxt::mqtt {

// Nothing before the strip confirmed anything on this link: the topics keep
// what they said.
void PublishStates(const StripSnapshot& snapshot, const Topics& topics,
                   const PublishGate::Publish& retained);

// Outlets not read since the link came back are left out.
void OfferReadings(const StripSnapshot& snapshot, const Topics& topics, PublishGate& gate,
                   int64_t now, const PublishGate::Publish& retained);

}  // namespace mxt::mqtt
