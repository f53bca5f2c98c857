#include "settings/mqtt_settings.h"

#include <initializer_list>

namespace mxt {
namespace {

constexpr int32_t kHighestPort = 65535;

bool Storable(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

}  // namespace

MqttSettings LoadMqttSettings(iniacs& settings, SecretProtector& protector,
                              StoredPassword& password) {
    const std::string section = kMqttSection;
    MqttSettings values;
    settings.BeginBatch();
    const int32_t enable = settings.ReadInt(section, "Enable");
    values.enabled = enable != 0 && enable != -1;
    values.host = settings.ReadText(section, "Host").value_or("");
    const int32_t port = settings.ReadInt(section, "Port");
    values.port = (port >= 1 && port <= kHighestPort) ? port : kDefaultMqttPort;
    values.user = settings.ReadText(section, "User").value_or("");
    const std::string stored = settings.ReadText(section, "Password").value_or("");
    values.deviceId = settings.ReadText(section, "DeviceId").value_or("");
    values.discoveryPrefix =
        settings.ReadText(section, "DiscoveryPrefix").value_or(kDefaultDiscoveryPrefix);
    settings.EndBatch();

    password = StoredPassword::kNone;
    if (!stored.empty()) {
        password = protector.Unprotect(stored, values.password) == SecretRead::kRead
                       ? StoredPassword::kRead
                       : StoredPassword::kUnreadable;
        if (password == StoredPassword::kUnreadable) {
            values.password.clear();
        }
    }
    return values;
}

int SaveMqttSettings(iniacs& settings, const MqttSettings& values, SecretProtector& protector,
                     std::string& error) {
    for (const std::string* text : {&values.host, &values.user, &values.password, &values.deviceId,
                                    &values.discoveryPrefix}) {
        if (!Storable(*text)) {
            error = "a text with a line break cannot be stored";
            return 0;
        }
    }
    std::string stored;
    if (!values.password.empty() && !protector.Protect(values.password, stored, error)) {
        return 0;
    }
    const std::string section = kMqttSection;
    settings.BeginBatch();
    settings.WriteInt(section, "Enable", values.enabled ? 1 : 0);
    settings.WriteText(section, "Host", values.host);
    settings.WriteInt(section, "Port", values.port);
    settings.WriteText(section, "User", values.user);
    settings.WriteText(section, "Password", stored);
    settings.WriteText(section, "DeviceId", values.deviceId);
    settings.WriteText(section, "DiscoveryPrefix", values.discoveryPrefix);
    if (settings.EndBatch() != 1) {
        error = "the settings file could not be written";
        return 0;
    }
    return 1;
}

}  // namespace mxt
