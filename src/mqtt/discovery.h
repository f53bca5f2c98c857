// Home Assistant's MQTT discovery: one retained config message per entity
// under the discovery prefix, all naming one device (the strip), so that they
// group as one device there:
//
//   <prefix>/switch/<id>/outlet<n>/config           the outlet (device class outlet)
//   <prefix>/sensor/<id>/outlet<n>_power/config     W, measurement
//   <prefix>/sensor/<id>/outlet<n>_cost/config      JPY/h, measurement (a rate)
//   <prefix>/sensor/<id>/outlet<n>_energy/config    kWh, total_increasing
//   <prefix>/binary_sensor/<id>/outlet<n>_alarm/config   above the alarm threshold
//                                                   (only when one is set)
//   <prefix>/event/<id>/outlet<n>_switched/config   every switch with its cause
//
// Each names its origin (the program publishing them, and its version) and the device, whose
// sw_version is the identity the strip itself reported. An empty retained
// message on the same topic removes the entity.
#pragma once

#include <string>
#include <vector>

#include "mqtt/topics.h"

namespace mxt::mqtt {

// Home Assistant's "origin" of the entities: the Linux bridge, or the
// Windows program.
constexpr char kOriginName[] = "mxt52-mqtt";
constexpr char kProgramOriginName[] = "MXT52.EXE";

struct DeviceIdentity {
    std::string id;        // letters, digits, '_' and '-': topic level and unique_id stem
    std::string name;      // shown in Home Assistant
    std::string version;   // that program's
    std::string reported;  // the strip's identity line ("MXT-52 ..."); "" until identified
    bool alarms = false;   // an alarm threshold is set: the alarm entities exist
    std::string origin = kOriginName;  // the program publishing them
};

struct Message {
    std::string topic;
    std::string payload;
};

// The config messages of every entity, in a fixed order; without alarms, an
// empty one for each alarm entity (which removes it, should an earlier run
// have announced it).
std::vector<Message> DiscoveryMessages(const std::string& discoveryPrefix,
                                       const DeviceIdentity& device, const Topics& topics);

// Every config topic that may have been published for the device (the
// alarm entities included, whether set now or not) with an empty payload:
// published retained, they remove the entities.
std::vector<Message> DiscoveryRemovals(const std::string& discoveryPrefix,
                                       const DeviceIdentity& device, const Topics& topics);

// True for an id Home Assistant accepts as a topic level: 1..64 of
// [A-Za-z0-9_-].
bool ValidDeviceId(const std::string& id);

}  // namespace mxt::mqtt
