// Home Assistant's MQTT discovery: one retained config message per entity
// under the discovery prefix, all naming one device (the strip), so that they
// group as one device there:
//
//   <prefix>/switch/<id>/outlet<n>/config           the outlet (device class outlet)
//   <prefix>/sensor/<id>/outlet<n>_power/config     W, measurement
//   <prefix>/sensor/<id>/outlet<n>_cost/config      JPY per hour (monetary)
//   <prefix>/sensor/<id>/outlet<n>_energy/config    kWh, total_increasing
//   <prefix>/binary_sensor/<id>/outlet<n>_alarm/config   above the alarm threshold
//
// An empty retained message on the same topic removes the entity.
#pragma once

#include <string>
#include <vector>

#include "bridge_topics.h"

namespace mxt::mqtt {

struct DeviceIdentity {
    std::string id;    // letters, digits, '_' and '-': topic level and unique_id stem
    std::string name;  // shown in Home Assistant
    std::string version;
};

struct Message {
    std::string topic;
    std::string payload;
};

// The config messages of every entity, in a fixed order.
std::vector<Message> DiscoveryMessages(const std::string& discoveryPrefix,
                                       const DeviceIdentity& device, const Topics& topics);

// The same topics with empty payloads: published retained, they remove the
// entities.
std::vector<Message> DiscoveryRemovals(const std::string& discoveryPrefix,
                                       const DeviceIdentity& device, const Topics& topics);

// True for an id Home Assistant accepts as a topic level: 1..64 of
// [A-Za-z0-9_-].
bool ValidDeviceId(const std::string& id);

}  // namespace mxt::mqtt
