// The MQTT section of the settings file: defaults for a file without it, the
// values read as the table in mqtt_settings.h gives them, the password only
// ever through the protector, and saves that are whole or not at all.
#include <gtest/gtest.h>

#include <string>

#include "memory_storage.h"
#include "settings/mqtt_settings.h"
#include "settings/profile_encoding.h"

namespace mxt {
namespace {

using testing::MemoryStorage;

// Runs MQTT settings through a save and a load against a file held in memory. The fixture owns
// that storage and a reversible protector, and its two helpers each build a new iniacs over them,
// so values pass between a save and a load only as stored text. Tests either plant file text and
// check what a load makes of it, or save and compare the stored bytes and the count of
// replacements. Refusals are switched on through flags in the two fakes.
constexpr char kPath[] = "s.ini";

// Stands in for the data-protection API: a stored form that holds no byte
// of the secret in the clear, and reads back only what it made.
class FakeProtector final : public SecretProtector {
public:
    // Makes Protect refuse; Unprotect does not look at it.
    bool fail = false;
    // Writes two lowercase hex digits for each byte after the prefix, high half first: "pw"
    // becomes "sealed:7077". A refusal sets the error and leaves `stored` as it was.
    bool Protect(std::string_view secret, std::string& stored, std::string& error) override {
        if (fail) {
            error = "protection refused";
            return false;
        }
        stored = "sealed:";
        for (const char c : secret) {
            stored += "0123456789abcdef"[(static_cast<unsigned char>(c) >> 4) & 15];
            stored += "0123456789abcdef"[static_cast<unsigned char>(c) & 15];
        }
        return true;
    }
    SecretRead Unprotect(std::string_view stored, std::string& secret) override {
        secret.clear();
        // The prefix has 7 characters and every byte adds two, so a whole stored form has an odd
        // length. An even one, such as "sealed:7" with 8, ends in half a byte.
        if (stored.substr(0, 7) != "sealed:" || stored.size() % 2 == 0) {
            return SecretRead::kUnreadable;
        }
        // Starts just past the prefix and turns each pair back into one byte: "70" gives 'p', "77"
        // gives 'w'.
        for (size_t i = 7; i + 1 < stored.size(); i += 2) {
            secret += static_cast<char>(std::stoi(std::string(stored.substr(i, 2)), nullptr, 16));
        }
        return SecretRead::kRead;
    }
};

class MqttSettingsTest : public ::testing::Test {
protected:
    MqttSettings Load(StoredPassword& password) {
        iniacs ini(storage);
        ini.SetFile(kPath, 0);
        return LoadMqttSettings(ini, protector, password);
    }
    int Save(const MqttSettings& values, std::string& error) {
        iniacs ini(storage);
        ini.SetFile(kPath, 0);
        return SaveMqttSettings(ini, values, protector, error);
    }

    // GoogleTest builds a new fixture for each test, so files, counters and flags start fresh
    // there. Cases looped over inside one test share them and must reset what they depend on.
    MemoryStorage storage;
    FakeProtector protector;
};

void ExpectDefaults(const MqttSettings& s) {
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.host, "");
    EXPECT_EQ(s.port, 1883);
    EXPECT_EQ(s.user, "");
    EXPECT_EQ(s.password, "");
    EXPECT_EQ(s.deviceId, "");
    EXPECT_EQ(s.discoveryPrefix, "homeassistant");
}

TEST_F(MqttSettingsTest, AFileWithoutTheSectionReadsAsMqttOff) {
    const struct {
        const char* name;
        const char* file;  // nullptr: no file at all
    } cases[] = {
        {"no file", nullptr},
        {"only the other section", "[Setting]\r\nRun=1\r\nCom=3\r\n"},
        {"an empty section", "[Setting]\r\nRun=1\r\n[MQTT]\r\n"},
        {"the section, every key empty", "[MQTT]\r\nEnable=\r\nHost=\r\nPort=\r\nPassword=\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the case with no file would depend on its place in the table, as an earlier
        // case's text would still be stored.
        storage.files.clear();
        if (c.file != nullptr) {
            storage.files[kPath] = c.file;
        }
        // Set to a value the load must not give, so that kNone below can only have been written by
        // it.
        StoredPassword password = StoredPassword::kRead;
        ExpectDefaults(Load(password));
        EXPECT_EQ(password, StoredPassword::kNone);
    }
}

TEST_F(MqttSettingsTest, StoredValuesReadAsTheRulesSay) {
    // Ports 1 and 65535 are the ends of the accepted range; 0, 65536, a negative number and plain
    // text all fall back to 1883. Rows without an Enable line read as off.
    const struct {
        const char* lines;
        bool enabled;
        int32_t port;
    } cases[] = {
        {"Enable=1\r\nPort=8883", true, 8883},
        {"Enable=0\r\nPort=1", false, 1},
        {"Enable=2\r\nPort=65535", true, 65535},  // any value but 0 switches it on
        {"Enable=-1\r\nPort=0", false, 1883},     // -1 is as missing
        {"Enable=yes\r\nPort=65536", false, 1883},
        {"Port=-80", false, 1883},
        {"Port=abc", false, 1883},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        storage.files[kPath] = std::string("[MQTT]\r\n") + c.lines + "\r\n";
        StoredPassword password;
        const MqttSettings s = Load(password);
        EXPECT_EQ(s.enabled, c.enabled);
        EXPECT_EQ(s.port, c.port);
    }
}

TEST_F(MqttSettingsTest, ASaveKeepsTheOtherSectionAndReadsBackAsItWas) {
    storage.files[kPath] = "[Setting]\r\nRun=1\r\nCom=3\r\n";
    MqttSettings written;
    written.enabled = true;
    written.host = "broker.local";
    written.port = 1884;
    written.user = "家電";
    // The space and the "=" would show a value split or trimmed on its way; in the file they
    // appear only as the hex pairs 20 and 3d.
    written.password = "s3cret pass=word";
    written.deviceId = "desk";
    written.discoveryPrefix = "ha";
    std::string error;
    ASSERT_EQ(Save(written, error), 1) << error;
    EXPECT_EQ(storage.replaceCalls, 1) << "one replacement for the whole section";
    // Comparing the whole text also pins the order of the keys and shows that the new section goes
    // after the untouched old one.
    EXPECT_EQ(storage.files[kPath],
              "[Setting]\r\nRun=1\r\nCom=3\r\n"
              "[MQTT]\r\nEnable=1\r\nHost=broker.local\r\nPort=1884\r\nUser=家電\r\n"
              "Password=sealed:73336372657420706173733d776f7264\r\nDeviceId=desk\r\n"
              "DiscoveryPrefix=ha\r\n");

    StoredPassword password;
    const MqttSettings read = Load(password);
    EXPECT_EQ(password, StoredPassword::kRead);
    EXPECT_TRUE(read.enabled);
    EXPECT_EQ(read.host, written.host);
    EXPECT_EQ(read.port, written.port);
    EXPECT_EQ(read.user, written.user);
    EXPECT_EQ(read.password, written.password);
    EXPECT_EQ(read.deviceId, written.deviceId);
    EXPECT_EQ(read.discoveryPrefix, written.discoveryPrefix);

    // No password: an empty value, read back as none.
    written.password.clear();
    ASSERT_EQ(Save(written, error), 1) << error;
    // The line breaks on both sides matter: "Password=" alone would also match a sealed value left
    // over from the first save.
    EXPECT_NE(storage.files[kPath].find("\r\nPassword=\r\n"), std::string::npos);
    EXPECT_EQ(Load(password).password, "");
    EXPECT_EQ(password, StoredPassword::kNone);
}

TEST_F(MqttSettingsTest, AUtf16FileStaysUtf16) {
    std::string raw;
    ASSERT_TRUE(EncodeProfileText("[Setting]\r\nRun=1\r\n", ProfileEncoding::kUtf16LeMark, raw));
    storage.files[kPath] = raw;
    MqttSettings written;
    written.host = "ブローカー";
    written.password = "pw";
    std::string error;
    ASSERT_EQ(Save(written, error), 1) << error;
    EXPECT_EQ(DetectProfileEncoding(storage.files[kPath]), ProfileEncoding::kUtf16LeMark);
    // The old text is 18 characters long, so the 19th is the bracket that opens the added section.
    EXPECT_EQ(DecodeProfileText(storage.files[kPath], ProfileEncoding::kUtf16LeMark).substr(0, 19),
              "[Setting]\r\nRun=1\r\n[");
    StoredPassword password;
    const MqttSettings read = Load(password);
    EXPECT_EQ(read.host, "ブローカー");
    EXPECT_EQ(read.password, "pw");
}

TEST_F(MqttSettingsTest, APasswordThatCannotBeTurnedBackReadsAsNone) {
    // The first has the right prefix but half a byte after it; the other two lack the prefix.
    for (const char* stored : {"sealed:7", "c2VjcmV0", "secret"}) {
        SCOPED_TRACE(stored);
        storage.files[kPath] =
            std::string("[MQTT]\r\nEnable=1\r\nUser=u\r\nPassword=") + stored + "\r\n";
        StoredPassword password = StoredPassword::kRead;
        const MqttSettings s = Load(password);
        EXPECT_EQ(password, StoredPassword::kUnreadable);
        EXPECT_EQ(s.password, "");
        EXPECT_TRUE(s.enabled);  // the rest still holds
        EXPECT_EQ(s.user, "u");
    }
}

TEST_F(MqttSettingsTest, ASaveThatCannotBeMadeWholeLeavesTheFileAsItWas) {
    const std::string before = "[Setting]\r\nRun=1\r\n[MQTT]\r\nHost=old\r\n";
    // Written as it stands, the host in the second case would open another [Setting] section
    // holding Run=0, and the password in the third would add a Host line.
    const struct {
        const char* name;
        bool protectorFails;
        std::string host;
        std::string password;
    } cases[] = {
        {"the password cannot be protected", true, "new", "pw"},
        {"a line break in a text", false, "new\r\n[Setting]\r\nRun=0", "pw"},
        {"a line break in the password", false, "new", "pw\nHost=evil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storage.files[kPath] = before;
        storage.replaceCalls = 0;
        protector.fail = c.protectorFails;
        MqttSettings values;
        values.host = c.host;
        values.password = c.password;
        std::string error;
        EXPECT_EQ(Save(values, error), 0);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(storage.files[kPath], before);
        // An unchanged file would not prove this by itself, since a refused Replace leaves it
        // unchanged too. The save has to give up before it asks the storage for anything.
        EXPECT_EQ(storage.replaceCalls, 0);
    }
    // From here the values are acceptable and the protector works, so the storage's refusal is the
    // one reason left for the save to return 0.
    protector.fail = false;
    storage.failReplace = true;
    MqttSettings values;
    std::string error;
    EXPECT_EQ(Save(values, error), 0);
    EXPECT_EQ(storage.files[kPath], before);
}

}  // namespace
}  // namespace mxt
