/*
 * Turns the command line, an optional config file and the environment into a filled BridgeOptions,
 * or into a message saying why the program should stop. ParseBridgeOptions binds options to
 * fields, lets CLI11 parse, then works through checks and derived defaults in an order that
 * matters: the device id may come from the serial port's name, the topic base from the id, and the
 * will topic from the topic base. The password and the state folder come last and can fall back on
 * the environment map that ProcessEnvironment supplies.
 */
#include "bridge_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <fstream>
#include <sstream>

#include "automation/bridge_rules.h"
#include "mqtt/discovery.h"
#include "mqtt/topics.h"
#include "mxt52_version.h"

extern char** environ;

namespace mxt::mqtt {
namespace {

constexpr int kMaxIdLength = 64;

// Takes the first line only: getline drops the newline, and the '\r' of a Windows line ending is
// removed after it, so "secret\r\n" gives "secret". An empty file succeeds with an empty password.
// If the file cannot be opened, message is set and password stays as it was.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& message,
                      std::vector<std::string>& warnings) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        message = "cannot read the MQTT password file " + path;
        return false;
    }
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    // Loose permissions do not stop the start: mode 0640 or 0644 adds a warning, 0600 does not.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        warnings.push_back("the MQTT password file " + path +
                           " can be read by other users; chmod 600 it");
    }
    return true;
}

// Rounds instead of cutting off, so a product that lands just under a whole number is not one
// millisecond short. The parser's limit of 3600 seconds gives 3600000, well inside an int.
int Milliseconds(double seconds) {
    return static_cast<int>(std::lround(seconds * 1000.0));
}

// "/etc/strip.conf" gives "/etc", "/strip.conf" gives "/", and a bare "strip.conf" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

// For "/dev/ttyUSB0" the result is "mxt52_ttyUSB0"; a dot, as in "tty.usb1", becomes "_". The
// prefix takes 6 of the 64 characters, so at most 58 of the file name remain.
std::string DefaultDeviceId(const std::string& devicePath) {
    const size_t slash = devicePath.rfind('/');
    std::string id = "mxt52_" + devicePath.substr(slash == std::string::npos ? 0 : slash + 1);
    for (char& c : id) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) {
            c = '_';
        }
    }
    return id.substr(0, kMaxIdLength);
}

// Splits at the first '=', so "A=b=c" gives the key "A" and the value "b=c". Entries without '='
// are skipped, and a name that occurs twice keeps its last value.
std::map<std::string, std::string> ProcessEnvironment() {
    std::map<std::string, std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) {
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    return env;
}

// CLI11 writes straight into options, so after Failed it may be partly filled and should not be
// used. Values the caller has already set act as the defaults.
OptionsOutcome ParseBridgeOptions(int argc, const char* const* argv,
                                  const std::map<std::string, std::string>& environment,
                                  BridgeOptions& options, std::string& message,
                                  std::vector<std::string>& warnings) {
    CLI::App app{
        "mxt52-mqtt: one MXT-52 power strip on an MQTT broker, with Home Assistant "
        "discovery"};
    app.set_config("--config", "", "Read the settings from this file (key = value)");
    // A misspelt key is an error, not silently ignored.
    app.allow_config_extras(CLI::config_extras_mode::error);
    app.set_version_flag("--version", MXT_VERSION_TEXT);

    // The options take seconds while the fields hold milliseconds, so these variables stand
    // between them: 5000 ms is shown as a default of 5. They are converted back after the parse.
    double sensorInterval = options.sensorIntervalMs / 1000.0;
    double energyInterval = options.energyIntervalMs / 1000.0;
    // Zero means that no port was given; the range check starts at 1, so a user cannot enter it.
    int brokerPort = 0;
    app.add_option("--port", options.devicePath, "Serial device of the strip (/dev/ttyUSB0)");
    app.add_option("--id", options.id,
                   "Device id in topics and Home Assistant (letters, digits, _ and -; default "
                   "from the port's name)");
    app.add_option("--name", options.name, "Device name shown in Home Assistant")
        ->capture_default_str();
    app.add_option("--mqtt-host", options.broker.host, "Broker host")->capture_default_str();
    app.add_option("--mqtt-port", brokerPort, "Broker port (default 1883, with TLS 8883)")
        ->check(CLI::Range(1, 65535));
    app.add_option("--mqtt-user", options.broker.user, "User name at the broker");
    app.add_option(
        "--mqtt-password-file", options.passwordFile,
        std::string("File whose first line is the password (or set ") + kPasswordVariable + ")");
    app.add_option("--mqtt-ca-file", options.broker.caFile,
                   "Use TLS and check the broker's certificate against this CA file");
    app.add_option("--mqtt-client-id", options.broker.clientId,
                   "MQTT client id (default mxt52-mqtt-<id>)");
    app.add_option("--mqtt-reconnect-max", options.broker.reconnectMaxSeconds,
                   "Longest pause between reconnection attempts, seconds")
        ->check(CLI::Range(1, 3600))
        ->capture_default_str();
    app.add_option("--topic-prefix", options.topicBase, "Base of the topics (default mxt52/<id>)");
    app.add_option("--discovery-prefix", options.discoveryPrefix, "Home Assistant discovery prefix")
        ->capture_default_str();
    app.add_option("--ha-status-topic", options.haStatusTopic,
                   "Where Home Assistant announces its (re)start (its birth message topic)")
        ->capture_default_str();
    app.add_flag("--restore-outlets", options.restoreOutlets,
                 "At start, restore the outlet states of the last run (else all off)");
    app.add_option("--unit-price", options.unitPrice, "Electricity price, yen per kWh")
        ->check(CLI::Range(0, 100000))
        ->capture_default_str();
    app.add_option("--alarm-watts", options.alarmWatts,
                   "Raise an outlet's alarm above this many watts (default: no alarm)")
        ->check(CLI::Range(0, 1000));
    app.add_option("--sensor-interval", sensorInterval,
                   "Power and cost: published on change, at most once per this many seconds")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    app.add_option("--energy-interval", energyInterval,
                   "Energy totals: saved and published every this many seconds")
        ->check(CLI::Range(1.0, 3600.0))
        ->capture_default_str();
    app.add_option("--state-dir", options.stateDir,
                   "Folder of the state file and the energy log (default $STATE_DIRECTORY, "
                   "else the config file's folder, else the current one)");
    app.add_flag("--remove-discovery", options.removeDiscovery,
                 "Remove the device from Home Assistant (empty retained configs) and exit");
    app.add_flag("-v,--verbose", options.verbose, "Log more");
    // The rule sections must be registered before the parse, or their keys in the config file
    // would count as unknown and be refused. The inputs are turned into options.rules after it.
    BridgeRuleInputs ruleInputs;
    AddBridgeRuleSections(app, ruleInputs);

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mqtt-password" || arg.rfind("--mqtt-password=", 0) == 0) {
            // Refused before the parser could echo the value back.
            message = std::string(
                          "--mqtt-password is no option: a command line is visible to "
                          "every user; use --mqtt-password-file or ") +
                      kPasswordVariable;
            return OptionsOutcome::Failed;
        }
    }
    // Help and version arrive as exceptions derived from ParseError, so their handlers must come
    // first; otherwise both would end as Failed.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        message = app.help();
        return OptionsOutcome::Done;
    } catch (const CLI::CallForVersion&) {
        message = std::string(MXT_VERSION_TEXT) + "\n";
        return OptionsOutcome::Done;
    } catch (const CLI::ParseError& e) {
        message = e.what();
        return OptionsOutcome::Failed;
    }

    if (!BridgeRulesFrom(ruleInputs, options.rules, message)) {
        return OptionsOutcome::Failed;
    }
    // Removing the discovery entries needs only the device id, so it may run without a port.
    if (options.devicePath.empty() && !options.removeDiscovery) {
        message = "no serial device: give --port (or port = ... in the config file)";
        return OptionsOutcome::Failed;
    }
    if (options.id.empty()) {
        if (options.devicePath.empty()) {
            message = "--remove-discovery needs --id (or --port) to know which device";
            return OptionsOutcome::Failed;
        }
        options.id = DefaultDeviceId(options.devicePath);
    }
    if (!ValidDeviceId(options.id)) {
        message = "--id " + options.id + ": use 1 to 64 letters, digits, _ and -";
        return OptionsOutcome::Failed;
    }
    // Filled in only once the id is known and valid: the id "strip1" gives "mxt52/strip1".
    if (options.topicBase.empty()) {
        options.topicBase = "mxt52/" + options.id;
    }
    std::string why;
    if (!CheckTopicPrefix(options.topicBase, why)) {
        message = "--topic-prefix " + why;
        return OptionsOutcome::Failed;
    }
    if (!CheckTopicPrefix(options.discoveryPrefix, why)) {
        message = "--discovery-prefix " + why;
        return OptionsOutcome::Failed;
    }
    if (!CheckTopicPrefix(options.haStatusTopic, why)) {
        message = "--ha-status-topic " + why;
        return OptionsOutcome::Failed;
    }
    // An explicit port wins: a CA file alone gives 8883, but a CA file with --mqtt-port 1883 keeps
    // 1883.
    options.broker.port =
        brokerPort != 0 ? brokerPort : (options.broker.caFile.empty() ? 1883 : 8883);
    if (options.broker.clientId.empty()) {
        options.broker.clientId = "mxt52-mqtt-" + options.id;
    }
    // This is the last will, which an MQTT broker publishes itself when a client vanishes without
    // a disconnect. The topic must be built after topicBase has its default.
    options.broker.willTopic = options.topicBase + "/availability";
    options.broker.willPayload = "offline";
    options.sensorIntervalMs = Milliseconds(sensorInterval);
    options.energyIntervalMs = Milliseconds(energyInterval);

    // The first source present decides: the file, then the variable, then the credentials folder.
    // A variable that is set but empty still counts as present and ends the search.
    if (!options.passwordFile.empty()) {
        if (!ReadPasswordFile(options.passwordFile, options.broker.password, message, warnings)) {
            return OptionsOutcome::Failed;
        }
    } else if (const auto it = environment.find(kPasswordVariable); it != environment.end()) {
        options.broker.password = it->second;
    } else if (const auto dir = environment.find("CREDENTIALS_DIRECTORY");
               dir != environment.end()) {
        // systemd's LoadCredential=mqtt-password:...: a file only this
        // service can read.
        const std::string path = dir->second + "/" + kPasswordCredential;
        // Without such a credential the bridge goes on with no password; one that exists but
        // cannot be opened is an error.
        if (::access(path.c_str(), F_OK) == 0 &&
            !ReadPasswordFile(path, options.broker.password, message, warnings)) {
            return OptionsOutcome::Failed;
        }
    }
    if (!options.broker.password.empty() && options.broker.user.empty()) {
        message = "an MQTT password without --mqtt-user";
        return OptionsOutcome::Failed;
    }

    if (options.stateDir.empty()) {
        const CLI::Option* config = app.get_option_no_throw("--config");
        // Only the first folder is used: "/var/lib/a:/var/lib/b" gives "/var/lib/a". Without a ':'
        // find returns npos and substr keeps the whole text.
        if (const auto it = environment.find("STATE_DIRECTORY"); it != environment.end()) {
            // systemd's StateDirectory=; several folders are ':'-separated.
            options.stateDir = it->second.substr(0, it->second.find(':'));
        } else if (config != nullptr && config->count() > 0) {
            options.stateDir = FolderOf(config->as<std::string>());
        } else {
            options.stateDir = ".";
        }
    }
    // StoragePath refuses a path that already holds a backslash, so the state file could not be
    // loaded from or saved to such a folder.
    if (options.stateDir.find('\\') != std::string::npos) {
        message = "--state-dir must not hold a backslash";
        return OptionsOutcome::Failed;
    }
    return OptionsOutcome::Run;
}

}  // namespace mxt::mqtt
