/*
 * Builds the JSON message for one switch of an outlet and the list of event types its Home
 * Assistant entity declares.
 */
#include "mqtt/switch_events.h"

#include <nlohmann/json.hpp>

namespace mxt::mqtt {

Message SwitchEventMessage(const Topics& topics, const SwitchEvent& event) {
    // Pairs that start with a string become a JSON object, and dump() writes its keys in
    // alphabetical order, so "asked" comes first.
    const nlohmann::json payload{{"event_type", std::string(SwitchCauseName(event.cause))},
                                 {"asked", event.askedOn ? "on" : "off"},
                                 {"confirmed", std::string(ConfirmedName(event.confirmed))},
                                 {"time", EventTimeText(event)}};
    return {topics.Event(event.outlet), payload.dump()};
}

std::vector<std::string> SwitchEventTypes() {
    std::vector<std::string> types;
    for (const std::string_view name : SwitchCauseNames()) {
        types.emplace_back(name);
    }
    return types;
}

}  // namespace mxt::mqtt
