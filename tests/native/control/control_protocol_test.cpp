// The control channel's request format: what is taken, what is refused with
// which code, and the replies' shape.
#include "control/control_protocol.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace mxt::control {
namespace {

using nlohmann::json;

// Checks that each operation is read into the right fields, and that unknown keys, key order and
// blanks around the object do not matter.
TEST(ControlRequestTest, TakesEachOperation) {
    struct Case {
        const char* line;
        Op op;
        Action action;
        // One bit per outlet, outlet 1 lowest: [3] is 0x04, [1,6,6] is 0x01 | 0x20 = 0x21 with the
        // repeat adding nothing, and "all" is 0x3F.
        int32_t mask;
        const char* pattern;
    };
    const Case cases[] = {
        {R"({"v":1,"op":"status"})", Op::Status, Action::On, 0, "000000"},
        {R"({"v":1,"op":"readings","extra":[1,2]})", Op::Readings, Action::On, 0, "000000"},
        {R"({"v":1,"op":"switch","action":"on","outlets":[3]})", Op::Switch, Action::On, 0x04,
         "000000"},
        {R"({"op":"switch","v":1,"action":"off","outlets":[1,6,6]})", Op::Switch, Action::Off, 0x21,
         "000000"},
        {R"({"v":1,"op":"switch","action":"toggle","outlets":"all"})", Op::Switch, Action::Toggle,
         0x3F, "000000"},
        {R"({"v":1,"op":"set","pattern":"101001"})", Op::Set, Action::On, 0, "101001"},
        {"  {\"v\":1,\"op\":\"status\"}  ", Op::Status, Action::On, 0, "000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Request request;
        Error error;
        ASSERT_TRUE(ParseRequest(c.line, request, error)) << error.message;
        EXPECT_EQ(request.op, c.op);
        // Action and mask carry meaning for a switch only, so the values in the other rows are not
        // compared.
        if (c.op == Op::Switch) {
            EXPECT_EQ(request.action, c.action);
            EXPECT_EQ(request.mask, c.mask);
        }
        // Checked for every operation: the pattern stays all zeros unless a set supplies one.
        EXPECT_EQ(PatternText(request.pattern), c.pattern);
        EXPECT_TRUE(request.id.empty());
    }
}

// Checks both the code of each refusal and the form of the reply built from it.
TEST(ControlRequestTest, RefusesBadRequestsWithTheirCode) {
    struct Case {
        // A std::string, because the last case is put together at run time.
        std::string line;
        const char* code;
    };
    // Text that is not JSON gets kBadJson, while valid JSON of the wrong shape gets kBadRequest. A
    // version must be a number before its value is judged: "1" is a bad request, 2 is kVersion.
    // Outlets 0 and 7 lie just outside 1 to 6, and the patterns of five and seven characters just
    // miss six. The last line would be a valid status request but for its length: the padding
    // alone is kMaxRequestBytes long.
    const Case cases[] = {
        {"", error::kBadJson},
        {"{\"v\":1,", error::kBadJson},
        {"status", error::kBadJson},
        {"[1,2]", error::kBadRequest},
        {R"("status")", error::kBadRequest},
        {R"({"op":"status"})", error::kBadRequest},
        {R"({"v":"1","op":"status"})", error::kBadRequest},
        {R"({"v":2,"op":"status"})", error::kVersion},
        {R"({"v":1})", error::kBadRequest},
        {R"({"v":1,"op":7})", error::kBadRequest},
        {R"({"v":1,"op":"reboot"})", error::kUnknownOp},
        {R"({"v":1,"op":"switch","outlets":[1]})", error::kBadRequest},
        {R"({"v":1,"op":"switch","action":"flip","outlets":[1]})", error::kBadRequest},
        {R"({"v":1,"op":"switch","action":"on"})", error::kBadRequest},
        {R"({"v":1,"op":"switch","action":"on","outlets":[]})", error::kBadRequest},
        {R"({"v":1,"op":"switch","action":"on","outlets":[0]})", error::kBadRequest},
        {R"({"v":1,"op":"switch","action":"on","outlets":[7]})", error::kBadRequest},
        {R"({"v":1,"op":"switch","action":"on","outlets":[1.5]})", error::kBadRequest},
        {R"({"v":1,"op":"switch","action":"on","outlets":["3"]})", error::kBadRequest},
        {R"({"v":1,"op":"switch","action":"on","outlets":"some"})", error::kBadRequest},
        {R"({"v":1,"op":"set","pattern":"10100"})", error::kBadRequest},
        {R"({"v":1,"op":"set","pattern":"1010012"})", error::kBadRequest},
        {R"({"v":1,"op":"set","pattern":"10100x"})", error::kBadRequest},
        {R"({"v":1,"op":"set","pattern":101000})", error::kBadRequest},
        {R"({"v":1,"op":"status","id":{"a":1}})", error::kBadRequest},
        {std::string(R"({"v":1,"op":"status","pad":")") + std::string(kMaxRequestBytes, 'x') +
             "\"}",
         error::kTooLong},
    };
    for (const Case& c : cases) {
        // Cuts the trace short, as the overlong case would otherwise flood the output.
        SCOPED_TRACE(c.line.substr(0, 80));
        Request request;
        Error error;
        EXPECT_FALSE(ParseRequest(c.line, request, error));
        EXPECT_EQ(error.code, c.code);
        EXPECT_FALSE(error.message.empty());
        // The error reply is itself one valid JSON line.
        const std::string reply = ErrorReply(error);
        ASSERT_EQ(reply.back(), '\n');
        // The first newline is also the last character, so a client reading by line gets the whole
        // reply in one read.
        EXPECT_EQ(reply.find('\n'), reply.size() - 1);
        const json parsed = json::parse(reply);
        EXPECT_EQ(parsed["v"], kProtocolVersion);
        EXPECT_EQ(parsed["ok"], false);
        EXPECT_EQ(parsed["error"], c.code);
    }
}

TEST(ControlRequestTest, TheIdComesBackInEveryReply) {
    Request request;
    Error error;
    ASSERT_TRUE(ParseRequest(R"({"v":1,"op":"status","id":"job-7"})", request, error));
    // An id keeps its JSON type: the text "job-7" comes back as text and 42 as a number.
    EXPECT_EQ(json::parse(StatusReply(request, StatusView{}))["id"], "job-7");
    ASSERT_TRUE(ParseRequest(R"({"v":1,"op":"set","pattern":"000001","id":42})", request, error));
    EXPECT_EQ(json::parse(SwitchReply(request, request.pattern))["id"], 42);
    // Known as soon as it is read: a later mistake's reply still carries it.
    EXPECT_FALSE(ParseRequest(R"({"v":1,"op":"nope","id":"x1"})", request, error));
    // The id stands after the unknown op in the line, so it has to be picked up before the op is
    // judged. ErrorReply sees only the error, which therefore carries the id itself.
    EXPECT_EQ(json::parse(ErrorReply(error))["id"], "x1");
}

// ApplySwitch works out the full new pattern from a request and the present states, without a
// device.
TEST(ControlRequestTest, SwitchesApplyOnlyToTheNamedOutlets) {
    // Reads as 101001 in pattern form, with outlet 1 on the left.
    const std::array<int32_t, kOutletCount> present{1, 0, 1, 0, 0, 1};
    struct Case {
        const char* line;
        const char* after;
    };
    // Switching on outlet 1, already on, changes nothing. Toggling 3 and 4 turns the third digit
    // off and the fourth on, giving 100101. A set ignores the present states altogether.
    const Case cases[] = {
        {R"({"v":1,"op":"switch","action":"on","outlets":[2]})", "111001"},
        {R"({"v":1,"op":"switch","action":"on","outlets":[1]})", "101001"},
        {R"({"v":1,"op":"switch","action":"off","outlets":[1,6]})", "001000"},
        {R"({"v":1,"op":"switch","action":"toggle","outlets":[3,4]})", "100101"},
        {R"({"v":1,"op":"switch","action":"toggle","outlets":"all"})", "010110"},
        {R"({"v":1,"op":"switch","action":"off","outlets":"all"})", "000000"},
        {R"({"v":1,"op":"set","pattern":"010010"})", "010010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Request request;
        Error error;
        ASSERT_TRUE(ParseRequest(c.line, request, error));
        EXPECT_EQ(PatternText(ApplySwitch(request, present)), c.after);
    }
}

TEST(ControlReplyTest, StatusShowsNoReadingAsNull) {
    StatusView status;
    status.connection = "link-lost";
    status.port = "COM4";
    // The fields are on, watts, cost and alarm. The cost is held in tenths, so 26 is shown as 2.6.
    status.outlets[0] = {true, 98, 26, false};
    // Watts of -1 mean there is no reading. The cost then becomes null too, although its field
    // holds 0, so a client cannot take it for a free outlet.
    status.outlets[1] = {false, -1, 0, false};
    status.outlets[2] = {true, 900, 243, true};
    const json reply = json::parse(StatusReply(Request{}, status));
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["v"], 1);
    // A request without an id gets a reply without the key, not one with a null.
    EXPECT_FALSE(reply.contains("id"));
    EXPECT_EQ(reply["connection"], "link-lost");
    EXPECT_EQ(reply["port"], "COM4");
    // All six outlets are listed, although only three were filled in above.
    ASSERT_EQ(reply["outlets"].size(), 6u);
    EXPECT_EQ(
        reply["outlets"][0],
        json::parse(R"({"outlet":1,"on":true,"watts":98,"cost_per_hour":2.6,"alarm":false})"));
    EXPECT_TRUE(reply["outlets"][1]["watts"].is_null());
    EXPECT_TRUE(reply["outlets"][1]["cost_per_hour"].is_null());
    EXPECT_EQ(reply["outlets"][2]["alarm"], true);

    const json readings = json::parse(ReadingsReply(Request{}, status));
    // The readings reply is built from the same view but leaves out the on state.
    EXPECT_FALSE(readings["outlets"][0].contains("on"));
    EXPECT_EQ(readings["outlets"][0]["watts"], 98);
    // A view whose port was never set gives null here, while the key itself remains.
    EXPECT_TRUE(json::parse(StatusReply(Request{}, StatusView{}))["port"].is_null());
}

}  // namespace
}  // namespace mxt::control
