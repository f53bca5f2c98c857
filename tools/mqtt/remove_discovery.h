// --remove-discovery: connects to the broker, publishes an empty retained
// config for every entity of the device (Home Assistant then removes them),
// waits until the broker has taken them all, and disconnects.
#pragma once

#include "bridge_options.h"

namespace mxt::mqtt {

// 0 when the broker acknowledged every removal, 1 otherwise.
int RemoveDiscovery(const BridgeOptions& options);

}  // namespace mxt::mqtt
