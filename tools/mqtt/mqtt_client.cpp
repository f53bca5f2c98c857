/*
 * Hands the base client a callback that writes its lines to the bridge's log as warnings.
 */
#include "mqtt_client.h"

#include "bridge_log.h"

namespace mxt::mqtt {

MqttClient::MqttClient(const BrokerSettings& settings, Handler& handler, size_t payloadLimit)
    : Client(settings, handler, payloadLimit,
             [](const std::string& line) { Log(LogLevel::Warning, "%s", line.c_str()); }) {}

}  // namespace mxt::mqtt
