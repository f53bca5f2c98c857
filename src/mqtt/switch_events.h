// Every switch of an outlet, as the event log writes it, as a message on the
// outlet's event topic, the state topic of its Home Assistant event entity:
//
//   <base>/outlet/3/event
//   {"event_type":"trip","asked":"off","confirmed":"off","time":"2027-01-03T17:51:06+09:00"}
//
// `event_type` is the cause (switch_cause.h), `asked` the state asked,
// `confirmed` what the strip confirmed (`none`: it did not answer), `time`
// the local time with its offset. Published with QoS 1 and never retained:
// a retained event would fire again whenever Home Assistant subscribes.
#pragma once

#include <string>
#include <vector>

#include "automation/event_log.h"
#include "mqtt/discovery.h"
#include "mqtt/topics.h"

namespace mxt::mqtt {

constexpr int kSwitchEventQos = 1;

Message SwitchEventMessage(const Topics& topics, const SwitchEvent& event);

// The event entity's `event_types`: every cause.
std::vector<std::string> SwitchEventTypes();

}  // namespace mxt::mqtt
