// --remove-discovery: connects to the broker, publishes an empty retained
// config for every entity of the device (Home Assistant then removes them)
// and an empty retained message on every topic the bridge keeps retained
// (availability, status, each outlet's state and readings), so nothing of
// the device is left on the broker; waits until the broker has taken them
// all, and disconnects.
#pragma once

#include <vector>

#include "bridge_options.h"
#include "mqtt/discovery.h"

namespace mxt::mqtt {

// The empty retained messages that remove the device: its configs first.
std::vector<Message> RemovalMessages(const BridgeOptions& options);

// 0 when the broker acknowledged every removal, 1 otherwise.
int RemoveDiscovery(const BridgeOptions& options);

}  // namespace mxt::mqtt
