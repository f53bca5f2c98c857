// The bridge's connection to the MQTT broker: the portable client
// (src/mqtt/mqtt_client.h), with what goes wrong written to the bridge's log.
#pragma once

#include <cstddef>

#include "mqtt/mqtt_client.h"

namespace mxt::mqtt {

class MqttClient : public Client {
public:
    MqttClient(const BrokerSettings& settings, Handler& handler, size_t payloadLimit);

    // The network thread makes every attempt itself, the first included (a
    // host name that does not resolve yet, at boot): nothing is left here
    // for the bridge's loop to retry.
    void RetryStart() {}
};

}  // namespace mxt::mqtt
