// What mxt52ctl takes from the program: replies read strictly (anything
// unexpected a failure with a message, exit code 1), and the identity a
// pipe's server must have before anything is sent to it.
#include <gtest/gtest.h>

#include <string>

#include "ctl_reply.h"
#include "ctl_trust.h"

namespace mxt::ctl {
namespace {

using nlohmann::json;

// The N stands for the outlet's number and is the one capital N in the text, so Outlets can find
// it by that letter.
const std::string kOutlet =
    R"({"outlet":N,"on":true,"watts":98,"cost_per_hour":2.6,"alarm":false})";

// Builds the JSON array of outlets 1 to 6. A non-empty `first` takes the place of outlet 1 alone,
// so a bad entry is tested among five good ones. It must contain an N, since replace throws when
// find returns npos.
std::string Outlets(const std::string& first = "") {
    std::string text = "[";
    for (int n = 1; n <= 6; ++n) {
        std::string o = n == 1 && !first.empty() ? first : kOutlet;
        o.replace(o.find('N'), 1, std::to_string(n));
        text += (n > 1 ? "," : "") + o;
    }
    return text + "]";
}

// `port` is inserted as raw JSON, which is why the default carries its own quotes, and why callers
// can pass null or the number 3 to test other types.
std::string Status(const std::string& outlets, const std::string& port = R"("COM3")") {
    return R"({"v":1,"ok":true,"connection":"connected","port":)" + port +
           R"(,"pending":false,"outlets":)" + outlets + "}";
}

// The whole way of a status reply line: the reply, then its fields.
Outcome ReadStatusLine(const std::string& line, Snapshot& snapshot) {
    json reply;
    const Outcome outcome = ReadReply(line, reply);
    // A line that ReadReply turns down keeps that outcome, and its fields are not looked at.
    return outcome.code != kExitOk ? outcome : ReadStatus(reply, snapshot);
}

TEST(CtlReplyTest, AWellFormedStatusIsTakenWhole) {
    Snapshot s;
    ASSERT_EQ(ReadStatusLine(Status(Outlets()), s).code, kExitOk);
    EXPECT_EQ(s.connection, "connected");
    EXPECT_EQ(s.port, "COM3");
    EXPECT_EQ(s.outlets[5].on, 1);
    EXPECT_EQ(s.outlets[5].watts, 98);
    // The cost is held in tenths, so 2.6 becomes the whole number 26 and can be compared exactly.
    EXPECT_EQ(s.outlets[5].costTenths, 26);
    const std::string lost =
        R"({"outlet":N,"on":false,"watts":null,"cost_per_hour":null,"alarm":false})";
    // Read into the same snapshot as before, so COM3 and the earlier readings must be overwritten:
    // a null port becomes an empty string, and null watts become -1, which can't be mistaken for a
    // real reading of 0.
    ASSERT_EQ(ReadStatusLine(Status(Outlets(lost), "null"), s).code, kExitOk);
    EXPECT_EQ(s.port, "");
    EXPECT_EQ(s.outlets[0].watts, -1) << "no reading";
    EXPECT_EQ(s.outlets[0].on, 0);
}

// Each line goes through ReadReply and then, if that accepts it, ReadStatus. Whichever of the two
// notices the mistake, the caller must see the same exit code and the same wording, and no JSON
// exception may escape, as it would end the test.
TEST(CtlReplyTest, MalformedStatusRepliesFailWithAMessageAndNeverAbort) {
    const std::string noWatts = R"({"outlet":N,"on":true,"cost_per_hour":2.6,"alarm":false})";
    // Some cases cut up a good reply. Five outlets: the text is cut at the last ",{" and closed
    // again with "]". Seven: the closing bracket is taken off and another object added. Out of
    // order: position 11 of the array text is the first outlet's digit, so the numbers become 2,
    // 2, 3, 4, 5, 6. Watts beyond int: 9999999999 is above 2147483647, and must be refused rather
    // than wrapped to some other number.
    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"empty", ""},
        {"not JSON", "ok"},
        {"cut off", Status(Outlets()).substr(0, 40)},
        {"an array", "[1,2]"},
        {"a string", R"("ok")"},
        {"no ok", R"({"v":1,"connection":"connected"})"},
        {"ok a string", R"({"v":1,"ok":"true"})"},
        {"no version", R"({"ok":true,"connection":"connected","port":null,"outlets":[]})"},
        {"version 2", R"({"v":2,"ok":true})"},
        {"version a string", R"({"v":"1","ok":true})"},
        {"a refusal without error", R"({"v":1,"ok":false,"message":"x"})"},
        {"a refusal with error a number", R"({"v":1,"ok":false,"error":3})"},
        {"no connection", R"({"v":1,"ok":true,"port":null,"outlets":)" + Outlets() + "}"},
        {"connection a number",
         R"({"v":1,"ok":true,"connection":1,"port":null,"outlets":)" + Outlets() + "}"},
        {"unknown connection",
         R"({"v":1,"ok":true,"connection":"fine","port":null,"outlets":)" + Outlets() + "}"},
        {"port a number", Status(Outlets(), "3")},
        {"no port", R"({"v":1,"ok":true,"connection":"connected","outlets":)" + Outlets() + "}"},
        {"outlets an object", Status("{}")},
        {"five outlets", Status(Outlets().substr(0, Outlets().rfind(",{")) + "]")},
        {"seven outlets",
         Status(Outlets().substr(0, Outlets().size() - 1) + "," + R"({"outlet":7})" + "]")},
        {"an outlet a number", Status("[1,2,3,4,5,6]")},
        {"outlets out of order",
         Status(Outlets(R"({"outlet":N,"on":true,"watts":98,"cost_per_hour":2.6,"alarm":false})")
                    .replace(11, 1, "2"))},
        {"watts missing", Status(Outlets(noWatts))},
        {"watts a string",
         Status(
             Outlets(R"({"outlet":N,"on":true,"watts":"98","cost_per_hour":2.6,"alarm":false})"))},
        {"watts negative",
         Status(Outlets(R"({"outlet":N,"on":true,"watts":-5,"cost_per_hour":2.6,"alarm":false})"))},
        {"watts beyond int",
         Status(Outlets(
             R"({"outlet":N,"on":true,"watts":9999999999,"cost_per_hour":2.6,"alarm":false})"))},
        {"watts a fraction",
         Status(
             Outlets(R"({"outlet":N,"on":true,"watts":9.5,"cost_per_hour":2.6,"alarm":false})"))},
        {"cost a string",
         Status(
             Outlets(R"({"outlet":N,"on":true,"watts":98,"cost_per_hour":"2.6","alarm":false})"))},
        {"cost huge",
         Status(
             Outlets(R"({"outlet":N,"on":true,"watts":98,"cost_per_hour":1e300,"alarm":false})"))},
        {"on a number",
         Status(Outlets(R"({"outlet":N,"on":1,"watts":98,"cost_per_hour":2.6,"alarm":false})"))},
        {"alarm missing",
         Status(Outlets(R"({"outlet":N,"on":true,"watts":98,"cost_per_hour":2.6})"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new snapshot for each line, so nothing read from one case can carry over into the
        // next.
        Snapshot s;
        const Outcome outcome = ReadStatusLine(c.line, s);
        EXPECT_EQ(outcome.code, kExitFailure);
        EXPECT_NE(outcome.message.find("does not understand"), std::string::npos)
            << outcome.message;
    }
}

// The error word, not the message, picks the exit code: "pending" comes without a message and is
// still a refusal. A word that this tool doesn't know gives the general failure code, so a newer
// program can add errors without being misread as one of the known ones.
TEST(CtlReplyTest, RefusalsKeepTheirExitCodesAndChangesNeedAPattern) {
    const struct {
        std::string line;
        int code;
    } refusals[] = {
        {R"({"v":1,"ok":false,"error":"not-connected","message":"m"})", kExitNoDevice},
        {R"({"v":1,"ok":false,"error":"unconfirmed","message":"m"})", kExitLinkLost},
        {R"({"v":1,"ok":false,"error":"pending"})", kExitRefused},
        {R"({"v":1,"ok":false,"error":"something-new","message":"m"})", kExitFailure},
    };
    for (const auto& r : refusals) {
        json reply;
        EXPECT_EQ(ReadReply(r.line, reply).code, r.code) << r.line;
    }
    // A pattern is a JSON string of exactly six characters, each 0 or 1. The number 101000 has the
    // right digits but the wrong type, and the others have five characters, seven, or an x. An
    // object without a pattern is no confirmation either.
    const struct {
        std::string reply;
        bool ok;
    } changes[] = {
        {R"({"pattern":"101000"})", true},   {R"({})", false},
        {R"({"pattern":101000})", false},    {R"({"pattern":"10100"})", false},
        {R"({"pattern":"1010002"})", false}, {R"({"pattern":"10x000"})", false},
    };
    for (const auto& c : changes) {
        std::array<int32_t, kOutletCount> states{};
        // Compares success with success, so this table says which replies are accepted, not which
        // code a bad one gives.
        EXPECT_EQ(ReadChange(json::parse(c.reply), states).code == kExitOk, c.ok) << c.reply;
    }
}

// One column whose energy differs for each outlet, 1 to 6, and whose cost is zero except for
// outlet 6. A reader that shifted the outlets or swapped the two arrays would then show in the
// check of outlets[5]. `rest` goes in before the closing brace, so it has to start with a comma.
std::string EnergyColumn(const std::string& period, const std::string& rest = "") {
    return R"({"period":")" + period +
           R"(","in_progress":false,"milli_wh":[1,2,3,4,5,6],"milli_yen":[0,0,0,0,0,1000])" + rest +
           "}";
}

TEST(CtlReplyTest, EnergyRepliesAreTakenWholeOrNotAtAll) {
    const std::string ok =
        R"({"v":1,"ok":true,"unit":"day","log":"C:\\MXT52-energy.csv","columns":[)" +
        EnergyColumn("2024-02-28") + "," + EnergyColumn("2024-02-29") + "]}";
    std::string log;
    std::vector<HistoryColumn> columns;
    // Asks for two days that end on 20240229, the day written as one number, year, month, day. The
    // reply must match the unit, the count and the last day asked for, besides being well formed.
    ASSERT_EQ(ReadEnergy(json::parse(ok), HistoryUnit::kDay, 2, 20240229, log, columns).code,
              kExitOk);
    // The reply is a raw string, so its two backslashes are a JSON escape for one. The C++ literal
    // here also stands for one.
    EXPECT_EQ(log, "C:\\MXT52-energy.csv");
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[1].key, 20240229);
    EXPECT_EQ(columns[1].outlets[5], (EnergyAmount{6, 1000}));

    const struct {
        const char* name;
        std::string reply;
        // The unit, count and last day are what was asked. The first three cases send the good
        // reply unchanged and fail because the question was another one.
        HistoryUnit unit;
        int count;
        int until;
    } bad[] = {
        {"another unit", ok, HistoryUnit::kMonth, 2, 0},
        {"fewer columns", ok, HistoryUnit::kDay, 3, 0},
        {"ends elsewhere", ok, HistoryUnit::kDay, 2, 20240301},
        {"a gap",
         R"({"unit":"day","log":"x","columns":[)" + EnergyColumn("2024-02-27") + "," +
             EnergyColumn("2024-02-29") + "]}",
         HistoryUnit::kDay, 2, 0},
        {"no such day",
         R"({"unit":"day","log":"x","columns":[)" + EnergyColumn("2023-02-29") + "]}",
         HistoryUnit::kDay, 1, 0},
        {"five outlets",
         R"({"unit":"day","log":"x","columns":[{"period":"2024-02-29","in_progress":false,"milli_wh":[1,2,3,4,5],"milli_yen":[0,0,0,0,0,0]}]})",
         HistoryUnit::kDay, 1, 0},
        {"a text amount",
         R"({"unit":"day","log":"x","columns":[{"period":"2024-02-29","in_progress":false,"milli_wh":[1,2,3,4,5,"6"],"milli_yen":[0,0,0,0,0,0]}]})",
         HistoryUnit::kDay, 1, 0},
        {"a fraction",
         R"({"unit":"day","log":"x","columns":[{"period":"2024-02-29","in_progress":false,"milli_wh":[1,2,3,4,5,6.5],"milli_yen":[0,0,0,0,0,0]}]})",
         HistoryUnit::kDay, 1, 0},
        {"no log", R"({"unit":"day","columns":[)" + EnergyColumn("2024-02-29") + "]}",
         HistoryUnit::kDay, 1, 0},
        {"in_progress a number",
         R"({"unit":"day","log":"x","columns":[{"period":"2024-02-29","in_progress":1,"milli_wh":[1,2,3,4,5,6],"milli_yen":[0,0,0,0,0,0]}]})",
         HistoryUnit::kDay, 1, 0},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        // log and columns are shared by the whole loop. At the first case columns still holds the
        // two days read above, so the check for empty shows that a failed read clears them and
        // doesn't leave old figures for a caller to print.
        const Outcome read =
            ReadEnergy(json::parse(c.reply), c.unit, c.count, c.until, log, columns);
        EXPECT_EQ(read.code, kExitFailure);
        EXPECT_NE(read.message.find("does not understand"), std::string::npos);
        EXPECT_TRUE(columns.empty());
    }
}

// One outlet's rules with the first place where `replace` occurs changed to `with`; an empty
// `replace` leaves the text as it is.
std::string RulesOutlet(int n, const std::string& replace = "", const std::string& with = "") {
    std::string o =
        R"({"outlet":)" + std::to_string(n) +
        R"(,"rules":["TripWatts=900","TripSeconds=3"],"tripped":false,"trip":"armed",)"
        R"("standby":"none","standby_left_s":null,"timer":"counting","timer_left_s":90,)"
        R"("next_switch":{"at":"2027-01-05T07:30","on":true}})";
    if (!replace.empty()) {
        // The text to replace must be present, or find gives npos and replace throws. It also has
        // to be specific: ":90" with its colon meets the 90 seconds left and not the 900 of
        // TripWatts, and the quoted "armed" is the value of trip.
        o.replace(o.find(replace), replace.size(), with);
    }
    return o;
}

TEST(CtlReplyTest, RulesRepliesAreReadStrictly) {
    std::string all = "[";
    for (int n = 1; n <= 6; ++n) {
        all += (n > 1 ? "," : "") + RulesOutlet(n);
    }
    std::vector<std::pair<int, control::OutletRulesView>> outlets;
    // Outlet 0 asks for the whole list, which must hold the six outlets. No saved flag is expected
    // there, so the pointer for it is null.
    ASSERT_EQ(ReadRules(json::parse(R"({"outlets":)" + all + "]}"), 0, outlets, nullptr).code,
              kExitOk);
    ASSERT_EQ(outlets.size(), 6u);
    EXPECT_EQ(outlets[5].first, 6);
    EXPECT_EQ(outlets[5].second.lines,
              (std::vector<std::string>{"TripWatts=900", "TripSeconds=3"}));
    EXPECT_EQ(outlets[5].second.timerLeftS, 90);
    EXPECT_EQ(outlets[5].second.nextSwitchAt, "2027-01-05T07:30");
    // Starts as true, so the false checked below must have come from the reply.
    bool saved = true;
    // The reply to a change of outlet 4 holds that one outlet and must say whether the change was
    // saved. Not saved is still a well-read reply with exit code 0; the caller learns it through
    // the flag.
    ASSERT_EQ(ReadRules(json::parse(R"({"saved":false,"outlets":[)" + RulesOutlet(4) + "]}"), 4,
                        outlets, &saved)
                  .code,
              kExitOk);
    EXPECT_FALSE(saved);

    const struct {
        const char* name;
        std::string reply;
        // The outlet asked for: 0 for the list of six, otherwise the one changed. A reply about
        // outlet 3 to a change of outlet 4 is refused, though each of its fields is right.
        int outlet;
    } bad[] = {
        {"five outlets", R"({"outlets":)" + all.substr(0, all.rfind(",{")) + "]}", 0},
        {"another outlet than changed", R"({"saved":true,"outlets":[)" + RulesOutlet(3) + "]}", 4},
        {"no saved", R"({"outlets":[)" + RulesOutlet(4) + "]}", 4},
        {"an unknown state",
         R"({"saved":true,"outlets":[)" + RulesOutlet(4, "\"armed\"", "\"sleeping\"") + "]}", 4},
        {"a line without =",
         R"({"saved":true,"outlets":[)" + RulesOutlet(4, "TripSeconds=3", "TripSeconds") + "]}", 4},
        {"time left negative", R"({"saved":true,"outlets":[)" + RulesOutlet(4, ":90", ":-1") + "]}",
         4},
        {"no such time", R"({"saved":true,"outlets":[)" + RulesOutlet(4, "07:30", "24:30") + "]}",
         4},
        {"tripped missing",
         R"({"saved":true,"outlets":[)" + RulesOutlet(4, "\"tripped\":false,", "") + "]}", 4},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        const Outcome read =
            ReadRules(json::parse(c.reply), c.outlet, outlets, c.outlet == 0 ? nullptr : &saved);
        EXPECT_EQ(read.code, kExitFailure);
        // The vector still holds outlet 4 from the good read when the loop starts, so a failed
        // read has to empty it.
        EXPECT_TRUE(outlets.empty());
    }
}

// The user is compared before the session: the service account differs in both and is reported as
// another user. The SIDs must be equal in full, since ...-100 is the beginning of ...-1001 and yet
// someone else. An identity that is absent or has an empty user gives Unknown, never a match.
TEST(CtlTrustTest, OnlyThisUserInThisSessionIsTrusted) {
    const ProcessIdentity self{"S-1-5-21-1-2-3-1001", 1};
    const struct {
        const char* name;
        std::optional<ProcessIdentity> server;
        PeerVerdict verdict;
    } cases[] = {
        {"this user, this session", ProcessIdentity{"S-1-5-21-1-2-3-1001", 1},
         PeerVerdict::Trusted},
        {"another user", ProcessIdentity{"S-1-5-21-1-2-3-1002", 1}, PeerVerdict::OtherUser},
        {"a service account", ProcessIdentity{"S-1-5-18", 0}, PeerVerdict::OtherUser},
        {"this user, another session", ProcessIdentity{"S-1-5-21-1-2-3-1001", 2},
         PeerVerdict::OtherSession},
        {"a user named like a prefix", ProcessIdentity{"S-1-5-21-1-2-3-100", 1},
         PeerVerdict::OtherUser},
        {"not identified", std::nullopt, PeerVerdict::Unknown},
        {"no user", ProcessIdentity{"", 1}, PeerVerdict::Unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JudgePipeServer(self, c.server), c.verdict);
        // Whatever the reason for turning the server away, the text must tell the user that the
        // command did not go out.
        if (c.verdict != PeerVerdict::Trusted) {
            EXPECT_NE(RefusalText(c.verdict).find("nothing was sent"), std::string::npos);
        }
    }
    // Here the server is well known and the own identity is the empty one, so the check has to
    // look at both sides.
    EXPECT_EQ(JudgePipeServer(ProcessIdentity{}, self), PeerVerdict::Unknown)
        << "not knowing oneself trusts nobody";
}

}  // namespace
}  // namespace mxt::ctl
