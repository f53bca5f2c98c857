// The bridge's settings: command line and config file, the derived values,
// and where the broker password may come from (and that it shows nowhere).
#include "bridge_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace mxt::mqtt {
namespace {

// The tests search messages and warnings for this exact text, so it must stay distinct from every
// path, option name and other string they use.
constexpr char kSecret[] = "s3cret-Pa55";

// Every test works in a temporary folder of its own. Parse leaves its results in the members
// below, which the test then reads, so they hold the outcome of the latest call only.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so the template has to be a
        // writable array and not a pointer to a literal.
        char path[] = "/tmp/mxt52-options-XXXXXX";
        ASSERT_NE(::mkdtemp(path), nullptr);
        folder = path;
    }
    // rmdir removes an empty folder only, so the files must go first. A test that creates a file
    // without WriteFile would leave the folder behind in /tmp.
    void TearDown() override {
        for (const std::string& f : files) {
            std::remove(f.c_str());
        }
        ::rmdir(folder.c_str());
    }

    // The mode is set with chmod and not left to the umask, because the password tests depend on
    // the exact permission bits. Returns the full path for use as an argument.
    std::string WriteFile(const std::string& name, const std::string& text, mode_t mode = 0600) {
        const std::string path = folder + "/" + name;
        // The temporary stream is closed at the end of this statement, so the text is written
        // before chmod can take the write permission away, as mode 0400 does.
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        files.push_back(path);
        return path;
    }

    // The arguments come by value because the program name is put in front of them. The
    // environment is a plain map, empty by default, so the variables of the shell running the
    // tests are not passed on.
    OptionsOutcome Parse(std::vector<std::string> args,
                         const std::map<std::string, std::string>& env = {}) {
        args.insert(args.begin(), "mxt52-mqtt");
        // These pointers refer to the strings in args, which must therefore not change between
        // this loop and the call.
        std::vector<const char*> argv;
        for (const std::string& a : args) {
            argv.push_back(a.c_str());
        }
        // Some tests parse more than once. Without this reset, a value or warning from the
        // previous call could make the next expectation pass.
        options = BridgeOptions{};
        message.clear();
        warnings.clear();
        return ParseBridgeOptions(static_cast<int>(argv.size()), argv.data(), env, options, message,
                                  warnings);
    }

    std::string folder;
    std::vector<std::string> files;
    BridgeOptions options;
    std::string message;
    std::vector<std::string> warnings;
};

// The id is "mxt52_" and the last part of the port's path, so /dev/ttyUSB0 gives mxt52_ttyUSB0.
// The topic base, the client id and the will topic are then built from that id.
TEST_F(OptionsTest, ThePortAloneGivesWorkingDefaults) {
    ASSERT_EQ(Parse({"--port", "/dev/ttyUSB0"}), OptionsOutcome::Run) << message;
    EXPECT_EQ(options.id, "mxt52_ttyUSB0");
    EXPECT_EQ(options.topicBase, "mxt52/mxt52_ttyUSB0");
    EXPECT_EQ(options.broker.host, "localhost");
    EXPECT_EQ(options.broker.port, 1883);
    EXPECT_EQ(options.broker.clientId, "mxt52-mqtt-mxt52_ttyUSB0");
    EXPECT_EQ(options.broker.willTopic, "mxt52/mxt52_ttyUSB0/availability");
    EXPECT_EQ(options.broker.willPayload, "offline");
    EXPECT_TRUE(options.broker.password.empty());
    EXPECT_FALSE(options.restoreOutlets);
    // A threshold that was not given reads as -1, which keeps it apart from a real number of
    // watts.
    EXPECT_EQ(options.alarmWatts, -1);
    EXPECT_EQ(options.stateDir, ".");
    EXPECT_EQ(options.haStatusTopic, "homeassistant/status");
}

TEST_F(OptionsTest, DerivedValuesFollowWhatWasGiven) {
    ASSERT_EQ(Parse({"--port", "/dev/serial/by-id/usb-FTDI_A5.0", "--mqtt-ca-file", "/ca.pem",
                     "--sensor-interval", "0.25", "--restore-outlets", "--alarm-watts", "800"},
                    {{"STATE_DIRECTORY", "/var/lib/mxt52-mqtt:/other"}}),
              OptionsOutcome::Run)
        << message;
    // The dot in "A5.0" becomes an underscore, because an id must also pass ValidDeviceId, which
    // refuses dots.
    EXPECT_EQ(options.id, "mxt52_usb-FTDI_A5_0");
    EXPECT_EQ(options.broker.port, 8883) << "TLS has its own default port";
    // The option takes fractions and is stored in whole milliseconds: 0.25 becomes 250.
    EXPECT_EQ(options.sensorIntervalMs, 250);
    EXPECT_TRUE(options.restoreOutlets);
    EXPECT_EQ(options.alarmWatts, 800);
    // STATE_DIRECTORY may list several folders separated by colons, and the first one is used.
    EXPECT_EQ(options.stateDir, "/var/lib/mxt52-mqtt");
    EXPECT_EQ(options.StateFilePath(), "/var/lib/mxt52-mqtt/mxt52-mqtt.state");
    // Home Assistant announces its restart there whatever its discovery prefix.
    ASSERT_EQ(Parse({"--port", "/dev/x", "--discovery-prefix", "house/ha"}), OptionsOutcome::Run);
    EXPECT_EQ(options.haStatusTopic, "homeassistant/status");
    ASSERT_EQ(Parse({"--port", "/dev/x", "--ha-status-topic", "house/ha/birth"}),
              OptionsOutcome::Run);
    EXPECT_EQ(options.haStatusTopic, "house/ha/birth");
}

TEST_F(OptionsTest, AConfigFileSetsTheSameKeysAndTheCommandLineWins) {
    const std::string config = WriteFile("bridge.conf",
                                         "port = \"/dev/ttyACM1\"\n"
                                         "id = \"kitchen\"\n"
                                         "mqtt-host = \"broker.lan\"\n"
                                         "mqtt-port = 1884\n"
                                         "unit-price = 31\n"
                                         "restore-outlets = true\n"
                                         "[outlet2]\n"
                                         "timer-minutes = 30\n");
    // The unit price is given twice, 31 in the file and 30 here. The result of 30 shows which one
    // wins, while the keys given only in the file keep their values.
    ASSERT_EQ(Parse({"--config", config, "--unit-price", "30"}), OptionsOutcome::Run) << message;
    EXPECT_EQ(options.devicePath, "/dev/ttyACM1");
    EXPECT_EQ(options.id, "kitchen");
    EXPECT_EQ(options.broker.host, "broker.lan");
    EXPECT_EQ(options.broker.port, 1884);
    EXPECT_EQ(options.unitPrice, 30);
    EXPECT_TRUE(options.restoreOutlets);
    // Neither --state-dir nor STATE_DIRECTORY is given, so the config file's folder is used.
    // Without a config file the default is ".".
    EXPECT_EQ(options.stateDir, folder) << "beside the config file";
    // The sections count outlets from 1 and the array from 0, so [outlet2] fills rules[1] and
    // leaves rules[0] empty.
    EXPECT_EQ(options.rules[1].timerMinutes, 30) << "an outlet's rules";
    EXPECT_TRUE(options.rules[0].Empty());
}

TEST_F(OptionsTest, TheShippedExampleConfigReads) {
    // Ties the example to the parser: a key that is renamed, or another port or id in the example,
    // has to be changed here as well.
    ASSERT_EQ(Parse({"--config", MXT52_MQTT_EXAMPLE_CONFIG}), OptionsOutcome::Run) << message;
    EXPECT_EQ(options.devicePath, "/dev/ttyUSB0");
    EXPECT_EQ(options.id, "mxt52_desk");
    EXPECT_EQ(options.topicBase, "mxt52/mxt52_desk");
}

TEST_F(OptionsTest, MistakesAreRefusedWithTheirReason) {
    // An unknown key must stop the start. If it were skipped, the bridge would run with the
    // default host and nobody would notice the typing error.
    const std::string misspelt = WriteFile("typo.conf", "port = \"/dev/x\"\nmqtt-hots = \"a\"\n");
    // A section with trip-watts and nothing else is refused, and the message has to name the
    // section.
    const std::string halfATrip =
        WriteFile("trip.conf", "port = \"/dev/x\"\n[outlet3]\ntrip-watts = 900\n");
    const std::string withPassword = WriteFile(
        "pw.conf", std::string("port = \"/dev/x\"\nmqtt-password = \"") + kSecret + "\"\n");
    // Each row pairs arguments with a piece of text the message must contain, usually the option
    // or key at fault. The limits are tried from just outside or beyond: an id of 65 characters
    // where 64 is the longest, and a port of 70000 where 65535 is the highest.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{}, "no serial device"},
        {{"--port", "/dev/x", "--id", "a/b"}, "--id"},
        {{"--port", "/dev/x", "--id", std::string(65, 'a')}, "--id"},
        {{"--port", "/dev/x", "--topic-prefix", "a/#"}, "--topic-prefix"},
        {{"--port", "/dev/x", "--discovery-prefix", "/ha"}, "--discovery-prefix"},
        {{"--port", "/dev/x", "--ha-status-topic", "ha/#"}, "--ha-status-topic"},
        {{"--port", "/dev/x", "--mqtt-port", "70000"}, "mqtt-port"},
        {{"--port", "/dev/x", "--unit-price", "-1"}, "unit-price"},
        {{"--port", "/dev/x", "--mqtt-password", kSecret}, "mqtt-password"},
        {{"--config", misspelt}, "mqtt-hots"},
        {{"--config", halfATrip}, "outlet3"},
        {{"--config", withPassword}, "mqtt-password"},
        {{"--config", folder + "/missing.conf"}, "missing.conf"},
        {{"--remove-discovery"}, "--id"},
        {{"--port", "/dev/x", "--mqtt-password-file", folder + "/none"}, "password file"},
        {{"--port", "/dev/x", "--state-dir", "a\\b"}, "backslash"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        EXPECT_EQ(Parse(c.args), OptionsOutcome::Failed);
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        // Checked for every row, though it matters most for the two that pass the password itself:
        // the message may name the option or key but not repeat its value.
        EXPECT_EQ(message.find(kSecret), std::string::npos) << "the password was shown";
    }
}

TEST_F(OptionsTest, ThePasswordComesFromAFileTheEnvironmentOrACredential) {
    // The Windows line ending and the second line check that the password stops before "\r\n" and
    // that the rest of the file is left out.
    const std::string file = WriteFile("password", std::string(kSecret) + "\r\nignored\n");
    ASSERT_EQ(Parse({"--port", "/dev/x", "--mqtt-user", "u", "--mqtt-password-file", file},
                    {{kPasswordVariable, "from-env"}}),
              OptionsOutcome::Run)
        << message;
    EXPECT_EQ(options.broker.password, kSecret) << "the file wins, first line only";
    EXPECT_TRUE(warnings.empty());

    ASSERT_EQ(Parse({"--port", "/dev/x", "--mqtt-user", "u"}, {{kPasswordVariable, "from-env"}}),
              OptionsOutcome::Run);
    EXPECT_EQ(options.broker.password, "from-env");

    // The test folder plays the part of the credentials directory, so the file needs the exact
    // name in kPasswordCredential. Mode 0400 must be enough, as the bridge only reads it.
    WriteFile(kPasswordCredential, "from-credential\n", 0400);
    ASSERT_EQ(Parse({"--port", "/dev/x", "--mqtt-user", "u"}, {{"CREDENTIALS_DIRECTORY", folder}}),
              OptionsOutcome::Run)
        << message;
    EXPECT_EQ(options.broker.password, "from-credential");

    EXPECT_EQ(Parse({"--port", "/dev/x"}, {{kPasswordVariable, "pw"}}), OptionsOutcome::Failed)
        << "a password without a user";
}

TEST_F(OptionsTest, APasswordFileOthersCanReadIsWarnedAboutWithoutShowingIt) {
    // Mode 0644 lets group and others read the file. That does not stop the start: the outcome is
    // still Run, with a single warning that says how to correct the mode.
    const std::string file = WriteFile("password", kSecret, 0644);
    ASSERT_EQ(Parse({"--port", "/dev/x", "--mqtt-user", "u", "--mqtt-password-file", file}),
              OptionsOutcome::Run);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("chmod 600"), std::string::npos);
    EXPECT_EQ(warnings[0].find(kSecret), std::string::npos);
}

TEST_F(OptionsTest, HelpListsTheOptionsWithoutAPasswordOption) {
    // Help ends with Done and not Run, and its text arrives in message, the same string that
    // carries errors.
    ASSERT_EQ(Parse({"--help"}), OptionsOutcome::Done);
    EXPECT_NE(message.find("--mqtt-password-file"), std::string::npos);
    EXPECT_NE(message.find(kPasswordVariable), std::string::npos);
    // The space at the end matters: without it the search would also match "--mqtt-password-file",
    // which the help has to list.
    EXPECT_EQ(message.find("--mqtt-password "), std::string::npos);
}

}  // namespace
}  // namespace mxt::mqtt
