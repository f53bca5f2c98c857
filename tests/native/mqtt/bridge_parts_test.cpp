// The bridge's pure parts: what a command message asks for, the discovery
// configs, the energy totals that never go down, the publish rhythm of the
// readings, the batching of commands and the state file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>
#include <fstream>
#include <set>

#include "bridge_log.h"
#include "bridge_state.h"
#include "mqtt/topics.h"
#include "mqtt/command_batcher.h"
#include "mqtt/discovery.h"
#include "mqtt/energy_meter.h"
#include "mqtt/publish_gate.h"
#include "mqtt/switch_events.h"

namespace mxt::mqtt {
namespace {

using nlohmann::json;

// Each row holds a message as the client hands it over and the verdict expected for it. fullLength
// is passed apart from the payload because the client may have kept only the beginning of a long
// message.
TEST(OutletCommandTest, MessagesAreReadOrRefusedForTheirReason) {
    const Topics topics("mxt52/desk");
    // Only 17 of these 100000 bytes are passed as payload, along with the full length. A payload
    // of "ON" and 15 spaces is refused in the same way, so the length is judged before spaces are
    // trimmed.
    const std::string big(100000, 'O');
    const struct {
        std::string topic;
        std::string payload;
        size_t fullLength;
        bool retained;
        CommandVerdict verdict;
        int outlet;
        bool on;
    } cases[] = {
        {"mxt52/desk/outlet/1/set", "ON", 2, false, CommandVerdict::Accepted, 1, true},
        {"mxt52/desk/outlet/6/set", "OFF", 3, false, CommandVerdict::Accepted, 6, false},
        {"mxt52/desk/outlet/3/set", "on", 2, false, CommandVerdict::Accepted, 3, true},
        {"mxt52/desk/outlet/3/set", " off\n", 5, false, CommandVerdict::Accepted, 3, false},
        {"mxt52/desk/outlet/3/set", "", 0, false, CommandVerdict::BadPayload, 0, false},
        {"mxt52/desk/outlet/3/set", "1", 1, false, CommandVerdict::BadPayload, 0, false},
        {"mxt52/desk/outlet/3/set", "ONN", 3, false, CommandVerdict::BadPayload, 0, false},
        {"mxt52/desk/outlet/3/set", "TOGGLE", 6, false, CommandVerdict::BadPayload, 0, false},
        {"mxt52/desk/outlet/3/set", std::string("O\0N", 3), 3, false, CommandVerdict::BadPayload, 0,
         false},
        // Cut short by the client: the real length decides.
        {"mxt52/desk/outlet/3/set", big.substr(0, 17), big.size(), false, CommandVerdict::TooLong,
         0, false},
        {"mxt52/desk/outlet/3/set", "ON" + std::string(15, ' '), 17, false, CommandVerdict::TooLong,
         0, false},
        {"mxt52/desk/outlet/0/set", "ON", 2, false, CommandVerdict::UnknownOutlet, 0, false},
        {"mxt52/desk/outlet/7/set", "ON", 2, false, CommandVerdict::UnknownOutlet, 0, false},
        {"mxt52/desk/outlet/01/set", "ON", 2, false, CommandVerdict::UnknownOutlet, 0, false},
        {"mxt52/desk/outlet/+1/set", "ON", 2, false, CommandVerdict::UnknownOutlet, 0, false},
        {"mxt52/desk/outlet/a/set", "ON", 2, false, CommandVerdict::UnknownOutlet, 0, false},
        {"mxt52/desk/outlet/1/x/set", "ON", 2, false, CommandVerdict::UnknownOutlet, 0, false},
        // A retained command would switch again at every reconnection.
        {"mxt52/desk/outlet/2/set", "ON", 2, true, CommandVerdict::Retained, 0, false},
        {"mxt52/desk/outlet/2/state", "ON", 2, false, CommandVerdict::NotACommand, 0, false},
        {"mxt52/other/outlet/2/set", "ON", 2, false, CommandVerdict::NotACommand, 0, false},
        {"mxt52/desk/outlet//set", "ON", 2, false, CommandVerdict::NotACommand, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic + " <" + c.payload.substr(0, 20) + ">");
        // Starts with an outlet that does not exist, so an accepted message that failed to fill in
        // the command would be noticed.
        OutletCommand command{-1, false};
        const CommandVerdict verdict =
            ParseOutletCommand(topics, c.topic, c.payload, c.fullLength, c.retained, command);
        EXPECT_EQ(verdict, c.verdict) << VerdictName(verdict);
        // The outlet and on columns count for accepted rows only. In the others they are fillers,
        // and nothing is checked about what a refused message leaves in the command.
        if (c.verdict == CommandVerdict::Accepted) {
            EXPECT_EQ(command.outlet, c.outlet);
            EXPECT_EQ(command.on, c.on);
        }
    }
}

// A slash may separate levels but not begin, end or double them, since each of those makes an
// empty level. MQTT keeps # and + for subscription filters, so a topic to publish on cannot
// contain them.
TEST(TopicPrefixTest, WildcardsAndEmptyLevelsAreRefused) {
    const struct {
        const char* prefix;
        bool ok;
    } cases[] = {{"mxt52/desk", true}, {"home/strips/a-1", true}, {"", false},
                 {"/mxt52", false},    {"mxt52/", false},         {"a//b", false},
                 {"mxt52/#", false},   {"mxt52/+/x", false}};
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(CheckTopicPrefix(c.prefix, why), c.ok) << c.prefix;
    }
}

// The identity holds the id, the shown name, the bridge's version, the strip's own version and
// whether an alarm threshold is set. The two versions differ on purpose, so a test can tell when
// one is published in the other's place.
class DiscoveryTest : public ::testing::Test {
protected:
    const Topics topics{"mxt52/desk"};
    const DeviceIdentity device{"desk_strip", "Desk strip", "2.00", "MXT-52 V1.3", true};
};

// Works in two passes: the first checks what all configs share and files them by topic, the second
// looks up each expected topic. The order of the messages therefore does not matter here.
TEST_F(DiscoveryTest, EveryOutletHasASwitchFourSensorsAndAnEventOfOneDevice) {
    const std::vector<Message> messages = DiscoveryMessages("homeassistant", device, topics);
    // One kind of entity as it must appear for each of the six outlets. The fields map holds only
    // what is particular to that kind.
    struct Expected {
        std::string component;
        std::string suffix;  // of the object id and unique_id
        std::string stateLeaf;
        std::map<std::string, std::string> fields;
    };
    const std::vector<Expected> perOutlet = {
        {"switch", "", "state", {{"device_class", "outlet"}}},
        {"sensor",
         "_power",
         "power",
         {{"device_class", "power"}, {"state_class", "measurement"}, {"unit_of_measurement", "W"}}},
        // A rate, not money: no monetary class (Home Assistant would show "¥13.5").
        {"sensor",
         "_cost",
         "cost",
         {{"device_class", ""}, {"state_class", "measurement"}, {"unit_of_measurement", "JPY/h"}}},
        {"sensor",
         "_energy",
         "energy",
         {{"device_class", "energy"},
          {"state_class", "total_increasing"},
          {"unit_of_measurement", "kWh"}}},
        {"binary_sensor", "_alarm", "alarm", {{"device_class", "problem"}}},
        // Home Assistant's event classes (button, doorbell, motion) do not fit a switch.
        {"event", "_switched", "event", {{"device_class", ""}}},
    };
    // Six kinds for six outlets make 36 messages. Together with the lookups below, the count rules
    // out any extra message.
    ASSERT_EQ(messages.size(), 6 * perOutlet.size());
    std::set<std::string> uniqueIds;
    std::set<std::string> devices;
    std::map<std::string, json> byTopic;
    for (const Message& m : messages) {
        // Parsing throws on an empty payload, so with a threshold set every message has to be a
        // real config and none a removal.
        const json config = json::parse(m.payload);
        byTopic[m.topic] = config;
        uniqueIds.insert(config.at("unique_id").get<std::string>());
        // The device block is kept as text to compare it whole. The library sorts object keys, so
        // equal blocks give equal text and the set ends with one entry.
        devices.insert(config.at("device").dump());
        EXPECT_EQ(config.at("availability_topic"), "mxt52/desk/availability");
        EXPECT_EQ(config.at("payload_available"), "online");
        EXPECT_EQ(config.at("payload_not_available"), "offline");
        EXPECT_EQ(config.at("origin"), json({{"name", "mxt52-mqtt"}, {"sw_version", "2.00"}}));
    }
    EXPECT_EQ(uniqueIds.size(), messages.size()) << "unique_ids repeat";
    // An assertion and not an expectation, because the next line reads the first entry of the set.
    ASSERT_EQ(devices.size(), 1u) << "every entity must name the same device";
    const json block = json::parse(*devices.begin());
    EXPECT_EQ(block.at("identifiers"), json::array({"desk_strip"}));
    EXPECT_EQ(block.at("name"), "Desk strip");
    EXPECT_EQ(block.at("model"), "MXT-52");
    EXPECT_EQ(block.at("sw_version"), "MXT-52 V1.3") << "what the strip says it is";

    for (int n = 1; n <= 6; ++n) {
        const std::string outlet = "outlet" + std::to_string(n);
        for (const Expected& e : perOutlet) {
            // For outlet 3 and "_power" this gives
            // homeassistant/sensor/desk_strip/outlet3_power/config. The switch has no suffix, so
            // its object id is just outlet3.
            const std::string topic =
                "homeassistant/" + e.component + "/desk_strip/" + outlet + e.suffix + "/config";
            SCOPED_TRACE(topic);
            // Must come before byTopic[topic], which would quietly insert a null entry for a topic
            // that was never announced.
            ASSERT_EQ(byTopic.count(topic), 1u);
            const json& config = byTopic[topic];
            EXPECT_EQ(config.at("unique_id"), "desk_strip_" + outlet + e.suffix);
            EXPECT_EQ(config.at("state_topic"), topics.Outlet(n, e.stateLeaf.c_str()));
            for (const auto& [key, value] : e.fields) {
                // A missing key reads as "", so an empty expected value means that the config must
                // not set that field, as with device_class for the cost.
                EXPECT_EQ(config.value(key, ""), value) << key;
            }
            if (e.component == "switch") {
                EXPECT_EQ(config.at("command_topic"), topics.Set(n));
                EXPECT_EQ(config.at("payload_on"), "ON");
                EXPECT_EQ(config.at("state_off"), "OFF");
                // Home Assistant then shows what the state topic reports and does not assume that
                // a command worked.
                EXPECT_EQ(config.at("optimistic"), false);
            } else {
                EXPECT_FALSE(config.contains("command_topic"));
            }
        }
    }
}

TEST_F(DiscoveryTest, WithoutAThresholdThereIsNoAlarmAndBeforeAnAnswerNoDeviceVersion) {
    // The same strip before it has told its version, and with no alarm threshold set.
    const DeviceIdentity plain{"desk_strip", "Desk strip", "2.00", "", false};
    const std::vector<Message> messages = DiscoveryMessages("homeassistant", plain, topics);
    size_t announced = 0;
    for (const Message& m : messages) {
        SCOPED_TRACE(m.topic);
        if (m.topic.find("_alarm/config") != std::string::npos) {
            // Removed, should an earlier run with a threshold have announced it.
            EXPECT_TRUE(m.payload.empty());
            // A removal has no JSON to parse, so it is left out of the count and of the checks
            // below.
            continue;
        }
        ++announced;
        const json config = json::parse(m.payload);
        // An unknown version leaves the key out altogether and is not sent as an empty string. The
        // bridge's own version in origin is still there.
        EXPECT_FALSE(config.at("device").contains("sw_version"));
        EXPECT_EQ(config.at("origin").at("sw_version"), "2.00");
    }
    // Without the alarm, five of the six kinds remain for each outlet, which makes 30 configs.
    EXPECT_EQ(announced, 6u * 5u);
    // Removal takes the alarm entities too: an earlier run may have had them.
    size_t alarms = 0;
    // The identity passed here has no threshold, yet the six alarm topics must still be among the
    // removals.
    for (const Message& m : DiscoveryRemovals("homeassistant", plain, topics)) {
        alarms += m.topic.find("_alarm/config") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(alarms, 6u);
}

// Home Assistant's MQTT event platform: the JSON payload's event_type must be
// one of event_types, which must list every cause the event log writes.
TEST_F(DiscoveryTest, EachOutletsEventEntityListsEveryCauseOnItsEventTopic) {
    std::map<std::string, json> byTopic;
    for (const Message& m : DiscoveryMessages("homeassistant", device, topics)) {
        // An empty payload is stored as null, since parsing it would throw and end the test before
        // the comparisons.
        byTopic[m.topic] = m.payload.empty() ? json() : json::parse(m.payload);
    }
    // Compared as a JSON array, so the order counts too: a new cause has to be added here at the
    // same position as in the discovery config.
    const json causes = {"menu",  "control", "mqtt",      "schedule", "standby",    "trip",
                         "timer", "restore", "reconnect", "exit",     "session-end"};
    for (int n = 1; n <= 6; ++n) {
        const std::string outlet = "outlet" + std::to_string(n);
        const std::string topic = "homeassistant/event/desk_strip/" + outlet + "_switched/config";
        SCOPED_TRACE(topic);
        ASSERT_EQ(byTopic.count(topic), 1u);
        const json& config = byTopic[topic];
        const struct {
            const char* key;
            json value;
        } keys[] = {
            {"name", "Outlet " + std::to_string(n) + " switched"},
            {"unique_id", "desk_strip_" + outlet + "_switched"},
            {"state_topic", "mxt52/desk/outlet/" + std::to_string(n) + "/event"},
            {"event_types", causes},
            {"qos", 1},
            {"availability_topic", "mxt52/desk/availability"},
            {"payload_available", "online"},
            {"payload_not_available", "offline"},
        };
        for (const auto& k : keys) {
            // A missing key reads as null, which equals none of the expected values. The failure
            // then names the key, where at() would throw and end the test.
            EXPECT_EQ(config.value(k.key, json()), k.value) << k.key;
        }
        // The payload is the JSON Home Assistant reads as it is: no template,
        // no command, no retained state of its own.
        for (const char* absent : {"device_class", "value_template", "command_topic", "retain"}) {
            EXPECT_FALSE(config.contains(absent)) << absent;
        }
        EXPECT_EQ(config.at("device").at("identifiers"), json::array({"desk_strip"}));
    }
}

TEST_F(DiscoveryTest, RemovalEmptiesExactlyTheConfigTopics) {
    // Another discovery prefix than in the tests above, to show that it is taken from the argument
    // for configs and removals alike.
    const std::vector<Message> configs = DiscoveryMessages("ha", device, topics);
    const std::vector<Message> removals = DiscoveryRemovals("ha", device, topics);
    ASSERT_EQ(removals.size(), configs.size());
    for (size_t i = 0; i < configs.size(); ++i) {
        // Compared pair by pair, so removals must come in the same order as the configs. An empty
        // payload on a config topic is how Home Assistant is told to drop the entity.
        EXPECT_EQ(removals[i].topic, configs[i].topic);
        // rfind with position 0 can match only at the start, so this tests that the topic begins
        // with "ha/".
        EXPECT_EQ(removals[i].topic.rfind("ha/", 0), 0u);
        EXPECT_TRUE(removals[i].payload.empty());
    }
}

// A row of the event log as its switch event: the outlet's topic, the cause
// as event_type, the local time with its offset whatever side of UTC.
TEST(SwitchEventTest, ARowBecomesAnEventOnItsOutletsTopic) {
    const Topics topics("mxt52/desk");
    // The offset is in minutes east of UTC and does not shift the local time, it is only written
    // after it: 540 gives +09:00 and 330 gives +05:30. For -570 the sign belongs to the whole
    // offset, nine hours and thirty minutes, so the text is -09:30.
    const struct {
        SwitchEvent event;  // local time, offset, outlet, cause, asked on, confirmed
        const char* topic;
        json payload;
    } cases[] = {
        {{{2027, 1, 3, 17, 51, 6}, 540, 3, SwitchCause::kTrip, false, Confirmed::kOff},
         "mxt52/desk/outlet/3/event",
         {{"event_type", "trip"},
          {"asked", "off"},
          {"confirmed", "off"},
          {"time", "2027-01-03T17:51:06+09:00"}}},
        // The strip did not answer.
        {{{2027, 3, 14, 3, 4, 5}, -240, 1, SwitchCause::kMenu, true, Confirmed::kNone},
         "mxt52/desk/outlet/1/event",
         {{"event_type", "menu"},
          {"asked", "on"},
          {"confirmed", "none"},
          {"time", "2027-03-14T03:04:05-04:00"}}},
        {{{2026, 12, 31, 23, 59, 59}, 0, 6, SwitchCause::kSessionEnd, false, Confirmed::kOn},
         "mxt52/desk/outlet/6/event",
         {{"event_type", "session-end"},
          {"asked", "off"},
          {"confirmed", "on"},
          {"time", "2026-12-31T23:59:59+00:00"}}},
        {{{2027, 1, 3, 7, 30, 0}, 330, 2, SwitchCause::kSchedule, true, Confirmed::kOn},
         "mxt52/desk/outlet/2/event",
         {{"event_type", "schedule"},
          {"asked", "on"},
          {"confirmed", "on"},
          {"time", "2027-01-03T07:30:00+05:30"}}},
        {{{2027, 1, 3, 7, 30, 0}, -570, 5, SwitchCause::kReconnect, true, Confirmed::kOn},
         "mxt52/desk/outlet/5/event",
         {{"event_type", "reconnect"},
          {"asked", "on"},
          {"confirmed", "on"},
          {"time", "2027-01-03T07:30:00-09:30"}}},
    };
    for (const auto& c : cases) {
        const Message m = SwitchEventMessage(topics, c.event);
        SCOPED_TRACE(m.payload);
        EXPECT_EQ(m.topic, c.topic);
        // Parsed before comparing, so the order of the keys is free, but a missing or additional
        // key fails.
        EXPECT_EQ(json::parse(m.payload), c.payload);
    }
}

// Letters, digits, underscore and hyphen pass, and 64 characters is the longest id. The empty id,
// characters outside ASCII and the slash and wildcards of MQTT are refused.
TEST(DeviceIdTest, OnlyWhatHomeAssistantTakesAsATopicLevel) {
    EXPECT_TRUE(ValidDeviceId("mxt52_desk-1"));
    EXPECT_TRUE(ValidDeviceId(std::string(64, 'a')));
    EXPECT_FALSE(ValidDeviceId(std::string(65, 'a')));
    for (const char* bad : {"", "a b", "a/b", "a+b", "a#", "ä", "a.b"}) {
        EXPECT_FALSE(ValidDeviceId(bad)) << bad;
    }
}

// Each step: what the ledger says, and what must be published.
TEST(EnergyMeterTest, PublishedTotalsNeverGoDownAndCarryOnFromWhereTheyWere) {
    // The published value is the ledger plus an offset that grows by each drop. Going from 1500 to
    // 1100 sets the offset to 400, so 1300 gives 1700 and 2000 gives 2400. When the ledger falls
    // to 0 the offset becomes 2400, and 250 gives 2650.
    const struct {
        const char* what;
        int64_t ledger;
        int64_t published;
    } steps[] = {
        {"first run", 1000, 1000},
        {"grows", 1500, 1500},
        {"the ledger lost 400 (power cut)", 1100, 1500},
        {"it grows again: from 1500 on", 1300, 1700},
        {"grows", 2000, 2400},
        {"the log was removed", 0, 2400},
        {"counting again", 250, 2650},
        {"unchanged", 250, 2650},
    };
    // Starts with no earlier totals and no offsets, so the first ledger value is published as it
    // is.
    EnergyMeter meter({}, {});
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        Totals ledger{};
        // Only one outlet counts. The check on outlet 1 below shows that a drop on one outlet does
        // not leak into another.
        ledger[2] = s.ledger;
        const Totals published = meter.Advance(ledger);
        EXPECT_EQ(published[2], s.published);
        EXPECT_EQ(published[0], 0);
    }
}

TEST(EnergyMeterTest, ARestartFromThePersistedStateKeepsTheTotals) {
    EnergyMeter before({}, {});
    Totals ledger{};
    ledger = {5000, 0, 0, 0, 0, 700};
    before.Advance(ledger);
    // Outlet 1 falls from 5000 to 4000 and gets an offset of 1000, while outlet 6 simply grows to
    // 900 and keeps an offset of 0.
    ledger = {4000, 0, 0, 0, 0, 900};  // one file lost its last hour
    before.Advance(ledger);
    // Both parts are needed. With the published totals alone, a ledger that had reached 5200 by
    // the restart would look like growth of 200 and not of 1200.
    EnergyMeter after(before.Published(), before.Offsets());
    ledger = {4000, 0, 0, 0, 0, 900};
    EXPECT_EQ(after.Advance(ledger), (Totals{5000, 0, 0, 0, 0, 900}));
    ledger = {4500, 10, 0, 0, 0, 900};
    // 4500 and the kept offset of 1000 give 5500. Outlet 2 has no offset, so its first 10 show
    // unchanged.
    EXPECT_EQ(after.Advance(ledger), (Totals{5500, 10, 0, 0, 0, 900}));
}

// Energy is kept in whole thousandths of a watt-hour, so 1000000 is 1 kWh and the third decimal
// stands for 1000. Cutting off the rest keeps the text from running ahead of the count: 999 still
// shows 0.000. A negative value shows as zero, and the last row does not fit in 32 bits.
TEST(EnergyMeterTest, KilowattHoursAreShownRoundedDown) {
    const struct {
        int64_t milliWh;
        const char* text;
    } cases[] = {
        {0, "0.000"},      {999, "0.000"},     {1000, "0.001"}, {1234567, "1.234"},
        {999999, "0.999"}, {1000000, "1.000"}, {-5, "0.000"},   {123456789012, "123456.789"}};
    for (const auto& c : cases) {
        EXPECT_EQ(KwhText(c.milliWh), c.text) << c.milliWh;
    }
}

// The gate compares an offered value with the last one sent on that topic and holds a change back
// until 1000 ms after that sending. The callback collects what goes out, so each step can be
// checked on its own.
TEST(PublishGateTest, ChangesGoOutAtMostOncePerIntervalAndTheLatestWins) {
    std::vector<std::string> sent;
    PublishGate gate(1000, [&](const std::string& topic, const std::string& value) {
        sent.push_back(topic + "=" + value);
    });
    constexpr int64_t kNone = kNothingDue;
    // "10" goes out at 0, so "20" must wait until 1000 and is replaced by "30" meanwhile. "40" at
    // 2500 goes out at once, as the last sending was 1500 ms earlier, and moves the next possible
    // time to 3500. Offering "40" again at 2700 cancels the waiting "30", so the poll at 4000
    // finds nothing.
    const struct {
        int64_t at;
        const char* offer;  // nullptr: only a poll
        std::vector<std::string> expected;
        int64_t nextDue;  // when the owner must poll next
    } steps[] = {
        {0, "10", {"p=10"}, kNone},        // the first value at once
        {100, "10", {}, kNone},            // unchanged
        {200, "20", {}, 1000},             // changed within the interval: waits
        {300, "30", {}, 1000},             // replaces the waiting one
        {999, nullptr, {}, 1000},          // not yet
        {1000, nullptr, {"p=30"}, kNone},  // the latest, when the interval is up
        {1100, nullptr, {}, kNone},
        {2500, "40", {"p=40"}, kNone},  // the interval since the last one is up: at once
        {2600, "30", {}, 3500},
        {2700, "40", {}, kNone},  // back to what was sent: nothing to say
        {4000, nullptr, {}, kNone},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at);
        sent.clear();
        // A step with a value offers it and polls at the same moment, as an owner's loop might.
        // The poll must not send the value a second time or release a waiting one early.
        if (s.offer != nullptr) {
            gate.Offer("p", s.offer, s.at);
        }
        gate.Poll(s.at);
        EXPECT_EQ(sent, s.expected);
        EXPECT_EQ(gate.NextDue(), s.nextDue);
    }
}

TEST(PublishGateTest, TopicsHaveTheirOwnIntervals) {
    std::vector<std::string> sent;
    PublishGate gate(
        1000, [&](const std::string& t, const std::string& v) { sent.push_back(t + "=" + v); });
    gate.Offer("a", "1", 0);
    gate.Offer("b", "1", 500);
    gate.Offer("a", "2", 600);
    gate.Offer("b", "2", 700);
    // Topic a was sent at 0 and b at 500, so their changes are due at 1000 and 1500. NextDue
    // reports the earlier one, however late the offers came.
    EXPECT_EQ(gate.NextDue(), 1000) << "the first of the waiting topics";
    // Releases a only. b still has 500 ms to wait, which the next expectation shows.
    gate.Poll(1000);
    EXPECT_EQ(gate.NextDue(), 1500);
    gate.Poll(1500);
    EXPECT_EQ(sent, (std::vector<std::string>{"a=1", "b=1", "a=2", "b=2"}));
}

TEST(PublishGateTest, ADroppedValueNeverGoesOutButTheNextChangeDoes) {
    std::vector<std::string> sent;
    PublishGate gate(
        1000, [&](const std::string& t, const std::string& v) { sent.push_back(t + "=" + v); });
    gate.Offer("p", "1", 0);
    gate.Offer("p", "2", 100);
    // Drop takes away the waiting value, which was due at 1000, so the poll at 1500 sends nothing.
    // The topic itself stays usable: "3" at 1600 goes out at once, since the interval after "1"
    // has passed.
    gate.Drop("p");  // the link went away: "2" is no live reading any more
    gate.Poll(1500);
    gate.Offer("p", "3", 1600);
    EXPECT_EQ(sent, (std::vector<std::string>{"p=1", "p=3"}));
}

// Commands wait until Take turns them into one mask of outlet states, and Settle then reports how
// that batch went. While a batch is out, new commands are kept apart for the next one.
TEST(CommandBatcherTest, CommandsApplyInOrderAndEveryOneIsAccountedFor) {
    CommandBatcher batcher;
    batcher.Add({1, true});
    batcher.Add({3, true});
    batcher.Add({1, false});
    batcher.Add({6, true});
    // Bit 0 is outlet 1. Starting with only outlet 2 on, outlets 3 and 6 set bits 2 and 5, and
    // outlet 1 ends off because its later command wins: 0b100110.
    EXPECT_EQ(batcher.Take(0b000010), 0b100110) << "outlet 1 on, then off again";
    EXPECT_TRUE(batcher.InFlight());
    batcher.Add({2, false});  // arrives while the first batch is out
    EXPECT_TRUE(batcher.HasWaiting());
    // Settles the four commands of the first batch only. The one for outlet 2 came after Take and
    // must not be counted with them.
    batcher.Settle(true);
    // The second batch starts from the state the first one reached, and switching outlet 2 off
    // clears bit 1.
    EXPECT_EQ(batcher.Take(0b100110), 0b100100);
    batcher.Settle(false);
    batcher.Add({4, true});
    // The command for outlet 4 was never taken, so it counts as rejected and not as failed.
    batcher.RejectWaiting();
    batcher.Ignore();
    const CommandCounts& c = batcher.Counts();
    // Six were received: four applied, one failed and one rejected. The ON for outlet 1 counts as
    // applied although a later OFF replaced it. An ignored message has its own count and is not
    // part of the six.
    EXPECT_EQ(c.received, 6u);
    EXPECT_EQ(c.applied, 4u);
    EXPECT_EQ(c.failed, 1u);
    EXPECT_EQ(c.rejected, 1u);
    EXPECT_EQ(c.ignored, 1u);
    EXPECT_FALSE(batcher.HasWaiting());
    EXPECT_FALSE(batcher.InFlight());
}

TEST(BridgeStateTest, TextRoundTripsAndDamagedTextIsRefused) {
    BridgeState state;
    state.outlets = {1, 0, 0, 1, 0, 1};
    // The last total needs more than 32 bits, so a conversion to a narrower type on the way to
    // text or back would show.
    state.energyPublished = {1, 2, 3, 4, 5, int64_t{1} << 40};
    state.energyOffsets = {0, 0, 7, 0, 0, 0};
    BridgeState read;
    ASSERT_TRUE(ParseBridgeState(BridgeStateText(state), read));
    EXPECT_EQ(read.outlets, state.outlets);
    EXPECT_EQ(read.energyPublished, state.energyPublished);
    EXPECT_EQ(read.energyOffsets, state.energyOffsets);

    // The list goes from text that is not JSON to JSON of the wrong kind, a list that is too
    // short, an entry that is not a number and an energy total below zero.
    for (const char* bad :
         {"", "{", "[]", R"({"outlets":[1,0,1]})", R"({"outlets":[1,0,1,0,0,"x"]})",
          R"({"energy_published_mwh":[-1,0,0,0,0,0]})"}) {
        SCOPED_TRACE(bad);
        // Starts from values other than the defaults, so a parser that filled in some outlets
        // before refusing the text would be noticed.
        BridgeState untouched = state;
        EXPECT_FALSE(ParseBridgeState(bad, untouched));
        EXPECT_EQ(untouched.outlets, state.outlets) << "a refused text changed the state";
    }
    BridgeState older;
    // A text without energy fields is accepted, with zero totals. Any outlet value other than 0 is
    // read as on, so the 2 becomes 1.
    ASSERT_TRUE(ParseBridgeState(R"({"outlets":[0,2,0,0,0,0]})", older));
    EXPECT_EQ(older.outlets, (std::array<int32_t, 6>{0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(older.energyPublished, Totals{});
}

TEST(BridgeStateTest, SavedFileIsReadBackAndAMissingOneGivesDefaults) {
    char folder[] = "/tmp/mxt52-state-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/mxt52-mqtt.state";
    BridgeState state;
    // A file that is not there has a result of its own, so a first start can be told from a file
    // that was read.
    EXPECT_EQ(LoadBridgeState(path, state), StateLoad::Missing);
    state.outlets = {0, 0, 1, 0, 0, 0};
    state.energyPublished[2] = 4242;
    ASSERT_TRUE(SaveBridgeState(path, state));
    // Read into a fresh state, so the values compared below can only have come from the file.
    BridgeState read;
    EXPECT_EQ(LoadBridgeState(path, read), StateLoad::Loaded);
    EXPECT_EQ(read.outlets, state.outlets);
    EXPECT_EQ(read.energyPublished[2], 4242);
    // The storage path uses backslashes as separators, so a folder name that itself contains one
    // cannot be expressed and gives an empty path. The option parser refuses such a --state-dir
    // with a message about the backslash.
    EXPECT_EQ(StoragePath("/a/b"), "\\a\\b");
    EXPECT_EQ(StoragePath("/a\\b"), "");
    std::remove(path.c_str());
    ::rmdir(folder);
}

}  // namespace
}  // namespace mxt::mqtt

namespace mxt::mqtt {
namespace {

TEST(LogEscapeTest, ControlCharactersAreWrittenOutAndTextStaysAsItIs) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"mxt52/t1/outlet/1/set", "mxt52/t1/outlet/1/set"},
        {"a\nerror: forged", "a\\x0Aerror: forged"},
        {"cr\r tab\t nul" + std::string(1, '\0') + "!", "cr\\x0D tab\\x09 nul\\x00!"},
        {"\x1b[2J wipe", "\\x1B[2J wipe"},
        {"del\x7f", "del\\x7F"},
        {"c1 \xc2\x9b csi", "c1 \\u009B csi"},
        {"back\\x0A slash", "back\\\\x0A slash"},
        {"電力量 \xc2\xa0 nbsp", "電力量 \xc2\xa0 nbsp"},  // UTF-8 text, not controls
        {"cut \xc2", "cut \xc2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeForLog(c.in), c.out) << c.in;
    }
}

// Log writes to standard error, so descriptor 2 is pointed at a temporary file for the one call
// and restored before any check is made.
TEST(LogEscapeTest, ALineWithANewlineStaysOneLine) {
    char path[] = "/tmp/mxt-log-XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    // Empties the buffer first, so that earlier output does not end up in the file and add to the
    // lines counted.
    std::fflush(stderr);
    // Keeps a copy of the real standard error, without which the output of later tests would be
    // lost.
    const int saved = ::dup(2);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(::dup2(file, 2), 2);
    // The newline sits in an argument and not in the format, as it would with a topic from the
    // network. Unescaped, the second line would begin with <3>, which the systemd journal reads as
    // an error priority.
    Log(LogLevel::Warning, "ignored a message on %s", "x/set\n<3>error: forged line");
    // Has to happen before descriptor 2 is restored, or buffered text would go to the real
    // standard error and the file would stay empty.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ::unlink(path);
    // Checked before lines[0] is read, so a missing line stops the test here.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("x/set\\x0A<3>error: forged line"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace mxt::mqtt

namespace mxt::mqtt {
namespace {

TEST(RateLimitTest, AFloodRunsOncePerIntervalAndTheLastRequestIsNeverLost) {
    // Allows one run in 10000 ms and remembers at most one request that came too early, however
    // many there were.
    RateLimit limit(10000);
    // Each step: a request (or only a look) at `at`, whether it runs then,
    // and when a kept request is due afterwards.
    const struct {
        int64_t at;
        bool request;
        bool runs;
        int64_t nextDue;
    } steps[] = {
        {1000, true, true, kNothingDue},     // the first runs at once
        {1001, true, false, 11000},          // within the interval: kept
        {5000, true, false, 11000},          // kept as the same one
        {10999, false, false, 11000},        // not up yet
        {11000, false, true, kNothingDue},   // up: the kept one runs
        {11001, false, false, kNothingDue},  // once
        {15000, false, false, kNothingDue},  // nothing kept, nothing runs
        {21001, true, true, kNothingDue},    // a new request after a quiet interval runs at once
        {31001, false, false, kNothingDue},
    };
    // Request and Due both return whether to run now, so one column serves for both. The run at
    // 1000 makes the kept request due at 11000, and running it there starts a new interval up to
    // 21000, which is why the request at 21001 need not wait.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at);
        EXPECT_EQ(s.request ? limit.Request(s.at) : limit.Due(s.at), s.runs);
        EXPECT_EQ(limit.NextDue(), s.nextDue);
    }
}

}  // namespace
}  // namespace mxt::mqtt
