#include "mqtt/discovery.h"

#include <nlohmann/json.hpp>

#include "common/product.h"
#include "mqtt/switch_events.h"

namespace mxt::mqtt {
namespace {

using nlohmann::json;

constexpr char kManufacturer[] = "Vornak";
constexpr char kModel[] = "MXT-52";

json DeviceBlock(const DeviceIdentity& device) {
    json block{{"identifiers", json::array({device.id})},
               {"name", device.name},
               {"manufacturer", kManufacturer},
               {"model", kModel}};
    // What the strip says it is; not known before it has answered once.
    if (!device.reported.empty()) {
        block["sw_version"] = device.reported;
    }
    return block;
}

// What every entity of the strip shares: its device, and being unavailable
// unless its availability topic says the device is online.
json Entity(const DeviceIdentity& device, const Topics& topics, const std::string& name,
            const std::string& uniqueId) {
    return json{{"name", name},
                {"unique_id", uniqueId},
                {"availability_topic", topics.Availability()},
                {"payload_available", "online"},
                {"payload_not_available", "offline"},
                {"device", DeviceBlock(device)},
                {"origin", {{"name", device.origin}, {"sw_version", device.version}}}};
}

struct Entry {
    std::string component;
    std::string objectId;
    json config;
    bool alarm = false;
};

// Every entity announced; the alarms marked, which exist only
// with a threshold.
std::vector<Entry> Entries(const DeviceIdentity& device, const Topics& topics) {
    std::vector<Entry> entries;
    for (int n = 1; n <= kOutletCount; ++n) {
        const std::string outlet = "outlet" + std::to_string(n);
        const std::string label = "Outlet " + std::to_string(n);
        const std::string stem = device.id + "_" + outlet;

        json sw = Entity(device, topics, label, stem);
        sw["device_class"] = "outlet";
        sw["state_topic"] = topics.State(n);
        sw["command_topic"] = topics.Set(n);
        sw["payload_on"] = "ON";
        sw["payload_off"] = "OFF";
        sw["state_on"] = "ON";
        sw["state_off"] = "OFF";
        // The state comes back only when the device has confirmed it.
        sw["optimistic"] = false;
        sw["qos"] = 1;
        sw["retain"] = false;
        entries.push_back({"switch", outlet, sw});

        json power = Entity(device, topics, label + " power", stem + "_power");
        power["device_class"] = "power";
        power["state_class"] = "measurement";
        power["unit_of_measurement"] = "W";
        power["state_topic"] = topics.Power(n);
        entries.push_back({"sensor", outlet + "_power", power});

        // Running cost: a rate (yen per hour), not an amount of money, so no
        // monetary class (whose unit is a currency and whose state a total):
        // a measurement in JPY/h, graphed like the power.
        json cost = Entity(device, topics, label + " cost per hour", stem + "_cost");
        cost["state_class"] = "measurement";
        cost["unit_of_measurement"] = "JPY/h";
        cost["state_topic"] = topics.Cost(n);
        cost["suggested_display_precision"] = 1;
        entries.push_back({"sensor", outlet + "_cost", cost});

        json energy = Entity(device, topics, label + " energy", stem + "_energy");
        energy["device_class"] = "energy";
        energy["state_class"] = "total_increasing";
        energy["unit_of_measurement"] = "kWh";
        energy["state_topic"] = topics.Energy(n);
        energy["suggested_display_precision"] = 3;
        entries.push_back({"sensor", outlet + "_energy", energy});

        json alarm = Entity(device, topics, label + " alarm", stem + "_alarm");
        alarm["device_class"] = "problem";
        alarm["state_topic"] = topics.Alarm(n);
        alarm["payload_on"] = "ON";
        alarm["payload_off"] = "OFF";
        entries.push_back({"binary_sensor", outlet + "_alarm", alarm, true});

        // Every switch of the outlet with its cause, as the event log has it.
        // No device class: Home Assistant's (button, doorbell, motion) name
        // what a person or a sensor does, not an outlet being switched.
        json switched = Entity(device, topics, label + " switched", stem + "_switched");
        switched["state_topic"] = topics.Event(n);
        switched["event_types"] = SwitchEventTypes();
        switched["qos"] = kSwitchEventQos;
        entries.push_back({"event", outlet + "_switched", switched});
    }
    return entries;
}

std::string ConfigTopic(const std::string& prefix, const std::string& id, const Entry& e) {
    return prefix + "/" + e.component + "/" + id + "/" + e.objectId + "/config";
}

}  // namespace

std::vector<Message> DiscoveryMessages(const std::string& discoveryPrefix,
                                       const DeviceIdentity& device, const Topics& topics) {
    std::vector<Message> messages;
    for (const Entry& e : Entries(device, topics)) {
        // Without a threshold an alarm could never be raised: no entity, and
        // one announced by an earlier run with a threshold is removed.
        const bool exists = !e.alarm || device.alarms;
        messages.push_back(
            {ConfigTopic(discoveryPrefix, device.id, e), exists ? e.config.dump() : ""});
    }
    return messages;
}

std::vector<Message> DiscoveryRemovals(const std::string& discoveryPrefix,
                                       const DeviceIdentity& device, const Topics& topics) {
    std::vector<Message> messages;
    for (const Entry& e : Entries(device, topics)) {
        messages.push_back({ConfigTopic(discoveryPrefix, device.id, e), ""});
    }
    return messages;
}

bool ValidDeviceId(const std::string& id) {
    if (id.empty() || id.size() > 64) {
        return false;
    }
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace mxt::mqtt
