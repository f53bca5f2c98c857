// The MQTT settings in the settings file, section "MQTT" of the same file
// (settings_load_save.h says where it lives; its format and encodings hold
// here too). A file without the section, or without a key, gives the
// default: MQTT is off until it is switched on.
//
//   Enable           1 unless 0 or missing        off
//   Host             text                         empty (no broker yet)
//   Port             1..65535, else the default   1883
//   User             text                         empty (no user name)
//   Password         the protected form (secret_protection.h), never the
//                    password itself; empty or missing: no password
//   DeviceId         text                         empty: the MQTT side
//                    derives one
//   DiscoveryPrefix  text                         "homeassistant"
//
// Texts are kept as the file has them; whether a device id or a prefix can
// name topics is for the MQTT side to check when it starts.
#pragma once

#include <cstdint>
#include <string>

#include "settings/iniacs.h"
#include "settings/secret_protection.h"

namespace mxt {

inline constexpr char kMqttSection[] = "MQTT";
inline constexpr int32_t kDefaultMqttPort = 1883;
inline constexpr char kDefaultDiscoveryPrefix[] = "homeassistant";

struct MqttSettings {
    bool enabled = false;
    std::string host;
    int32_t port = kDefaultMqttPort;
    std::string user;
    std::string password;  // in the clear: in memory only, never logged or shown
    std::string deviceId;
    std::string discoveryPrefix = kDefaultDiscoveryPrefix;
};

enum class StoredPassword {
    kNone,        // none stored
    kRead,        // stored and turned back: in MqttSettings::password
    kUnreadable,  // stored, but not for this user on this computer (or damaged):
                  // read as no password; the user has to enter it again
};

// Reads the section in one batch. `password` tells what became of a stored
// password.
MqttSettings LoadMqttSettings(iniacs& settings, SecretProtector& protector,
                              StoredPassword& password);

// Writes every key of the section in one batch, the password in its
// protected form (an empty password as an empty value). 1 when written; 0
// with `error` when not, and then the file is as it was: a password that
// cannot be protected is never written in the clear, and a text with a line
// break (which the file cannot hold) is refused.
int SaveMqttSettings(iniacs& settings, const MqttSettings& values, SecretProtector& protector,
                     std::string& error);

}  // namespace mxt
