// The MQTT window's data exchange: the values it opens on, what OK hands to
// the owner (the password kept, replaced or removed), the values it refuses
// and the owner's refusals in the status line, and the status it follows.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/utf.h"
#include "controls/dlg_mqtt.h"
#include "resources/resource.h"

namespace mxt::test {
namespace {

// Runs what is queued for any window of this thread and returns once the queue is empty, without
// waiting for more.
void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Every value differs from what the OK test enters, so a box that was not read back shows up as an
// old value. The user name is not ASCII, which takes it through the wide-text conversion both
// ways.
MqttSettings Stored() {
    MqttSettings s;
    s.enabled = true;
    s.host = "192.168.1.5";
    s.port = 1884;
    s.user = "家電";
    s.password = "old-secret";
    s.deviceId = "desk";
    s.discoveryPrefix = "ha";
    return s;
}

// The window talks to its owner through two callbacks, both played here: one returns the status
// text, the other records the settings handed over and answers with the refusal. An empty refusal
// means the values are taken and the window closes; any other text keeps it open. The members the
// callbacks use are declared before the window and so outlive it.
class MqttWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (window.hwnd() != nullptr) {
            window.EndDialog(IDCANCEL);
        }
        Pump();
    }

    // Reads at most 255 characters; a longer text would come back cut.
    std::string Text(int id) const {
        wchar_t buffer[256] = {};
        GetDlgItemTextW(window.hwnd(), id, buffer, 256);
        return Narrow(buffer);
    }
    // Replaces the whole text without sending keys, so a value such as "abc" reaches the port box
    // as it stands.
    void Type(int id, const std::string& text) {
        SetDlgItemTextW(window.hwnd(), id, Widen(text).c_str());
    }
    // SendMessageW returns only after the window has handled the click; the pump then runs
    // whatever that posted, so a test can check the result at once.
    void Press(int id) {
        SendMessageW(window.hwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window.hwnd(), id)));
        Pump();
    }

    std::string status = "接続しています";
    std::string refusal;
    // Empty until the owner is called, which tells "nothing handed over" from "handed over with
    // default values".
    std::optional<MqttSettings> applied;
    CDlgMqtt window{[this] { return status; },
                    [this](const MqttSettings& s) {
                        applied = s;
                        return refusal;
                    },
                    nullptr};
};

TEST_F(MqttWindowTest, OpensOnTheValuesWithThePasswordBoxEmpty) {
    const struct {
        StoredPassword password;
        const char* line;
    } cases[] = {
        {StoredPassword::kRead, "保存済み (空欄のままなら変わりません)"},
        {StoredPassword::kNone, "パスワードは保存されていません"},
        {StoredPassword::kUnreadable, "保存されたパスワードを読めません。入力し直してください"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The settings are the same in each round, password included; only the state passed beside
        // them selects the line shown.
        ASSERT_TRUE(window.Open(Stored(), c.password));
        Pump();
        EXPECT_EQ(window.GetText(), "MQTT");
        EXPECT_EQ(IsDlgButtonChecked(window.hwnd(), IDC_MQTT_ENABLE), BST_CHECKED);
        EXPECT_EQ(Text(IDC_MQTT_HOST), "192.168.1.5");
        EXPECT_EQ(Text(IDC_MQTT_PORT), "1884");
        EXPECT_EQ(Text(IDC_MQTT_USER), "家電");
        EXPECT_EQ(Text(IDC_MQTT_PASSWORD), "") << "a stored password is never put in a box";
        EXPECT_EQ(Text(IDC_MQTT_PASSWORD_STATE), c.line);
        EXPECT_EQ(Text(IDC_MQTT_DEVICE_ID), "desk");
        EXPECT_EQ(Text(IDC_MQTT_DISCOVERY_PREFIX), "ha");
        EXPECT_EQ(Text(IDC_MQTT_STATUS), "接続しています");
        // Closed in every round, so the next Open makes a new window with the next password state.
        window.EndDialog(IDCANCEL);
        Pump();
    }
}

TEST_F(MqttWindowTest, OkHandsOverWhatIsInTheBoxesAndThePasswordAsAsked) {
    const struct {
        const char* name;
        const char* typed;
        bool clear;
        const char* handedOver;
    } cases[] = {
        {"left empty: kept", "", false, "old-secret"},
        {"typed: replaced", "new pass=word", false, "new pass=word"},
        {"removed", "", true, ""},
        {"typed and removed: removed", "typed", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the values of the round before would pass the has_value check even if OK
        // handed over nothing.
        applied.reset();
        ASSERT_TRUE(window.Open(Stored(), StoredPassword::kRead));
        Pump();
        CheckDlgButton(window.hwnd(), IDC_MQTT_ENABLE, BST_UNCHECKED);
        Type(IDC_MQTT_HOST, "broker.local");
        Type(IDC_MQTT_PORT, "8883");
        Type(IDC_MQTT_USER, "strip");
        Type(IDC_MQTT_PASSWORD, c.typed);
        CheckDlgButton(window.hwnd(), IDC_MQTT_PASSWORD_CLEAR, c.clear ? BST_CHECKED : 0);
        Type(IDC_MQTT_DEVICE_ID, "desk2");
        Type(IDC_MQTT_DISCOVERY_PREFIX, "homeassistant");
        Press(IDOK);
        ASSERT_TRUE(applied.has_value());
        EXPECT_FALSE(applied->enabled);
        EXPECT_EQ(applied->host, "broker.local");
        EXPECT_EQ(applied->port, 8883);
        EXPECT_EQ(applied->user, "strip");
        // In the first case the box is empty, yet "old-secret" comes back: the window keeps the
        // password given to Open without showing it. The remove box wins over a typed text.
        EXPECT_EQ(applied->password, c.handedOver);
        EXPECT_EQ(applied->deviceId, "desk2");
        EXPECT_EQ(applied->discoveryPrefix, "homeassistant");
        EXPECT_EQ(window.hwnd(), nullptr) << "taken: the window closes";
    }
}

TEST_F(MqttWindowTest, ABadPortIsRefusedInTheStatusLineAndNothingIsHandedOver) {
    ASSERT_TRUE(window.Open(Stored(), StoredPassword::kRead));
    Pump();
    // 0 and 65536 lie just outside the range, and the last value does not fit in 32 bits. "+80"
    // and "1.5" start like numbers but are refused as a whole.
    for (const char* port : {"0", "65536", "", "abc", "1.5", "+80", "99999999999"}) {
        SCOPED_TRACE(port);
        Type(IDC_MQTT_PORT, port);
        // Typed again for each port, because every refusal empties the box.
        Type(IDC_MQTT_PASSWORD, "typed");
        Press(IDOK);
        EXPECT_FALSE(applied.has_value());
        ASSERT_NE(window.hwnd(), nullptr) << "the window stays for a correction";
        EXPECT_EQ(Text(IDC_MQTT_STATUS), "ポートは1から65535までの数で入力してください");
        EXPECT_EQ(Text(IDC_MQTT_PASSWORD), "") << "a typed password does not stay in the box";
    }
    // The highest port allowed, entered in the same window: the earlier refusals do not block a
    // corrected value.
    Type(IDC_MQTT_PORT, "65535");
    Press(IDOK);
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(applied->port, 65535);
}

TEST_F(MqttWindowTest, TheOwnersRefusalStaysInTheStatusLineUntilTheValuesAreTaken) {
    ASSERT_TRUE(window.Open(Stored(), StoredPassword::kRead));
    Pump();
    refusal = "デバイスIDに使えるのは英数字、_、- だけです";
    Type(IDC_MQTT_DEVICE_ID, "desk/#");
    Press(IDOK);
    // Unlike a bad port, the device ID is judged by the owner, so the values are handed over first
    // and then refused.
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(applied->deviceId, "desk/#");
    ASSERT_NE(window.hwnd(), nullptr);
    EXPECT_EQ(Text(IDC_MQTT_STATUS), refusal);
    // The status changes while the refusal is on show. Refresh must leave the line alone, and the
    // new text appears only after the window has closed and opened again.
    status = "接続しました";
    window.Refresh();
    EXPECT_EQ(Text(IDC_MQTT_STATUS), refusal) << "the refusal is not overwritten by the status";

    // The owner now accepts, so the same OK that was refused closes the window.
    refusal.clear();
    Type(IDC_MQTT_DEVICE_ID, "desk");
    Press(IDOK);
    EXPECT_EQ(window.hwnd(), nullptr);
    ASSERT_TRUE(window.Open(Stored(), StoredPassword::kRead));
    Pump();
    EXPECT_EQ(Text(IDC_MQTT_STATUS), "接続しました") << "opened again: the status, no old refusal";
}

}  // namespace
}  // namespace mxt::test
