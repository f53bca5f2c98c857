// The bridge's settings: the command line, and the config file it names
// (--config FILE: "key = value" lines with the long option names as keys).
//
// The MQTT password is never an option (a command line is visible to every
// user of the machine, and config files get copied around): it comes from
// the file named by mqtt-password-file, or from the environment variable
// MXT52_MQTT_PASSWORD, or from systemd's credential "mqtt-password".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "automation/outlet_rules.h"
#include "common/product.h"
#include "mqtt/energy_meter.h"
#include "mqtt/topics.h"
#include "mqtt_client.h"

namespace mxt::mqtt {

constexpr char kPasswordVariable[] = "MXT52_MQTT_PASSWORD";
constexpr char kPasswordCredential[] = "mqtt-password";

struct BridgeOptions {
    std::string devicePath;  // the serial device of the strip
    std::string id;          // names the device in topics and in Home Assistant
    std::string name = "MXT-52";
    BrokerSettings broker;
    std::string passwordFile;
    std::string topicBase;  // default "mxt52/<id>"
    std::string discoveryPrefix = "homeassistant";
    // Where Home Assistant says "online" when it (re)starts: always this
    // topic, whatever its discovery prefix, unless set otherwise there.
    std::string haStatusTopic = kHaStatusTopic;
    bool restoreOutlets = false;            // else every outlet is switched off at start
    int32_t unitPrice = kDefaultUnitPrice;  // yen per kWh
    int32_t alarmWatts = -1;                // -1: no alarm
    int sensorIntervalMs = 5000;            // power and cost: at most once per interval
    int energyIntervalMs = kEnergyPublishIntervalMs;
    std::string stateDir;
    bool removeDiscovery = false;
    bool verbose = false;
    StripRules rules{};  // the sections [outlet1] .. [outlet6]

    std::string StateFilePath() const { return stateDir + "/mxt52-mqtt.state"; }
    // The energy log beside the state file, in the format of the Windows
    // program's (mxt52-mqtt-energy.csv).
    std::string EnergyLogPath() const { return stateDir + "/mxt52-mqtt-energy.csv"; }
    // The event log of every switch, in the Windows program's format.
    std::string EventLogPath() const { return stateDir + "/mxt52-mqtt-events.csv"; }
};

enum class OptionsOutcome { Run, Done, Failed };

// Parses the command line (argv[0] is the program). `environment` stands for
// the process environment (tests give their own). Done: help or version was
// printed into `message`; Failed: `message` says why. `warnings` collects
// what the caller should log (never the password).
OptionsOutcome ParseBridgeOptions(int argc, const char* const* argv,
                                  const std::map<std::string, std::string>& environment,
                                  BridgeOptions& options, std::string& message,
                                  std::vector<std::string>& warnings);

// The id made from a device path: "mxt52_" and the file name, with every
// character Home Assistant does not take in an id made "_".
std::string DefaultDeviceId(const std::string& devicePath);

// The environment of this process, for ParseBridgeOptions.
std::map<std::string, std::string> ProcessEnvironment();

}  // namespace mxt::mqtt
