// mxt52ctl as a process against the device simulator (natively it always
// opens the port itself): every command, the JSON it prints, its exit codes,
// and what reaches the wire, which must be nothing it was not asked for.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim_client.h"

namespace {

using nlohmann::json;

// The code stays -1 when no temporary folder could be made, and Ctl also gives -1 when the process
// did not exit by itself, so neither can pass for a real exit code.
struct CtlRun {
    int code = -1;
    std::string out;
    std::string err;
};

// Binary, so that the \r\n of the settings file can be checked byte for byte. A file that can't be
// opened reads as an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs mxt52ctl with `args`; stdout and stderr through files, so neither can
// fill up and stall it.
CtlRun Ctl(const std::vector<std::string>& args, const std::string& portEnv = "") {
    // A writable array, not a string literal, because mkdtemp puts the real name in place of the
    // X's. Each run gets its own folder, so runs can't mix up their output.
    char folder[] = "/tmp/mxt52ctl-test-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        return {};
    }
    const std::string out = std::string(folder) + "/out";
    const std::string err = std::string(folder) + "/err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        // Without a port from the test the variable is removed, so that one set in the shell that
        // runs the tests can't decide what the command opens. This happens in the child and leaves
        // the test process as it was.
        if (portEnv.empty()) {
            ::unsetenv("MXT52_PORT");
        } else {
            ::setenv("MXT52_PORT", portEnv.c_str(), 1);
        }
        // execv takes the program's own name as the first argument and plain char pointers. They
        // point into `args`, which lives until the new program replaces this one.
        std::vector<char*> argv{const_cast<char*>(MXT52CTL_PATH)};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        // execv finds the end of the list by this null pointer. If it can't start the program it
        // returns, and _exit(127) ends the child at once, without running the test program's exit
        // handlers a second time.
        argv.push_back(nullptr);
        ::execv(MXT52CTL_PATH, argv.data());
        ::_exit(127);
    }
    CtlRun run;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Taken apart after waitpid, so the output files are complete when they are read below. A
    // process ended by a signal has no exit status and gives -1.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = Slurp(out);
    run.err = Slurp(err);
    ::unlink(out.c_str());
    ::unlink(err.c_str());
    ::rmdir(folder);
    return run;
}

// The simulator is not started by the fixture, as the tests need different start arguments. They
// call StartDevice first, since With needs the path of the simulator's terminal.
class CtlTest : public ::testing::Test {
protected:
    void StartDevice(const std::vector<std::string>& args = {}) {
        // An ASSERT in a helper ends the helper, not the test that called it. That is why the
        // loops below wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(sim.Start(args)) << sim.Error();
    }
    std::vector<std::string> With(std::vector<std::string> args) {
        // The port goes in front of the command word, where the program takes it as an option for
        // all its commands.
        args.insert(args.begin(), {"--port", sim.PtyPath()});
        return args;
    }
    // Lines received after the identification (WHO?, EON).
    std::vector<std::string> AfterIdentify() {
        auto lines = sim.ReceivedLines();
        EXPECT_GE(lines.size(), 2u);
        // The check above doesn't stop the function, so the length is tested again before two
        // lines are read and erased.
        if (lines.size() >= 2) {
            EXPECT_EQ(lines[0], "WHO?");
            EXPECT_EQ(lines[1], "EON");
            lines.erase(lines.begin(), lines.begin() + 2);
        }
        return lines;
    }
    // The simulator's own view of its outlets, which the tests compare with what mxt52ctl claims.
    // Takes the six characters after the eight of "outlets=", or gives an empty string when the
    // answer has no such field.
    std::string Outlets() {
        const std::string state = sim.Command("state");
        const size_t at = state.find("outlets=");
        return at == std::string::npos ? "" : state.substr(at + 8, 6);
    }

    mxt::sim::SimProcess sim;
};

TEST_F(CtlTest, StatusReadsEveryOutletAndSwitchesNothing) {
    StartDevice({"--outlets", "101000"});
    const CtlRun table = Ctl(With({"status"}));
    ASSERT_EQ(table.code, 0) << table.err;
    EXPECT_NE(table.out.find("port opened directly"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("unknown"), std::string::npos);

    const CtlRun run = Ctl(With({"status", "--json"}));
    ASSERT_EQ(run.code, 0) << run.err;
    const json status = json::parse(run.out);
    EXPECT_EQ(status["source"], "port");
    EXPECT_EQ(status["connection"], "connected");
    EXPECT_EQ(status["port"], sim.PtyPath());
    ASSERT_EQ(status["outlets"].size(), 6u);
    // Default loads 25 and 102 of 255 on the two outlets that are on; the
    // device cannot say which are on.
    EXPECT_EQ(
        status["outlets"][0],
        json::parse(R"({"outlet":1,"on":null,"watts":98,"cost_per_hour":2.6,"alarm":false})"));
    EXPECT_EQ(status["outlets"][1]["watts"], 0);
    // The loads are parts of 255 at 1000 W: 102 gives 400 W, and 25 gives 98 W after rounding. The
    // outlet between them is off and reads 0.
    EXPECT_EQ(status["outlets"][2]["watts"], 400);
    // Asked of the simulator after both runs, so the pattern it started with must have survived
    // them.
    EXPECT_EQ(Outlets(), "101000");
    for (const std::string& line : sim.ReceivedLines()) {
        // rfind with position 0 looks at the start of the line alone, so this means that the line
        // does not begin with SC, the switching command.
        EXPECT_NE(line.rfind("SC", 0), 0u) << "status sent " << line;
    }
}

TEST_F(CtlTest, ChangesThatNameAllSixAreMadeAndConfirmed) {
    struct Case {
        std::vector<std::string> args;
        // Outlet 1 is the lowest bit of the hex number, so the pattern reads from left to right
        // while the bits count up: 101001 sets outlets 1, 3 and 6, which is 1 + 4 + 32 = 37, or 25
        // in hex. Six outlets on make 3F.
        const char* wire;
        const char* outlets;
    };
    const Case cases[] = {
        {{"set", "101001"}, "SC25", "101001"},
        {{"on", "all"}, "SC3F", "111111"},
        {{"off", "all"}, "SC00", "000000"},
        {{"set", "000000"}, "SC00", "000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        // A fresh simulator for each case, so the list of received lines holds one run. It starts
        // at 010100, a pattern that none of the cases asks for, so a command that did nothing
        // can't pass.
        sim.Stop();
        ASSERT_NO_FATAL_FAILURE(StartDevice({"--outlets", "010100"}));
        const CtlRun run = Ctl(With(c.args));
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, std::string(c.outlets) + "\n");
        // Exactly one line after the identification: a change names the six outlets in one command
        // and is not sent in steps or repeated.
        EXPECT_EQ(AfterIdentify(), std::vector<std::string>{c.wire});
        EXPECT_EQ(Outlets(), c.outlets);
    }
}

TEST_F(CtlTest, SingleOutletChangesAreRefusedBeforeAnythingIsSent) {
    StartDevice({"--outlets", "010100"});
    // Opened directly, the device can't tell which outlets are on, and a command sets all six.
    // Switching one would mean guessing the other five, and even "toggle all" would need the
    // present states, so it is refused too.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"on", "3"}, {"off", "2", "4"}, {"toggle", "1"}, {"toggle", "all"}}) {
        SCOPED_TRACE(args[0]);
        const CtlRun run = Ctl(With(args));
        // 5 is the code for a refusal, apart from the 2 of a usage error: the command is written
        // correctly but can't be done this way.
        EXPECT_EQ(run.code, 5);
        EXPECT_NE(run.err.find("refused"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    // The four runs share one simulator, so this covers what they sent together. Finding the
    // device is allowed, switching it is not.
    for (const std::string& line : sim.ReceivedLines()) {
        EXPECT_TRUE(line == "WHO?" || line == "EON") << line;
    }
    EXPECT_EQ(Outlets(), "010100");
}

TEST_F(CtlTest, WatchPrintsALinePerReadingInEachFormat) {
    StartDevice({"--outlets", "100000"});
    // The short interval keeps the test quick, and the count makes the command end by itself,
    // which Ctl waits for.
    const CtlRun csv = Ctl(With({"watch", "--csv", "--count", "3", "--interval", "0.2"}));
    ASSERT_EQ(csv.code, 0) << csv.err;
    std::istringstream lines(csv.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("time,connection,watts1,", 0), 0u) << line;
    int rows = 0;
    while (std::getline(lines, line)) {
        ++rows;
        // Found in the middle of the row, because the time before it changes with each run. After
        // the connection come the six watts and then the first outlet's cost, 2.6.
        EXPECT_NE(line.find(",connected,98,0,0,0,0,0,2.6,"), std::string::npos) << line;
    }
    EXPECT_EQ(rows, 3);

    const CtlRun jsonRun = Ctl(With({"watch", "--json", "--count", "2", "--interval", "0.2"}));
    ASSERT_EQ(jsonRun.code, 0) << jsonRun.err;
    std::istringstream objects(jsonRun.out);
    int count = 0;
    // One complete JSON object per line, so a reader can parse each reading as it arrives without
    // waiting for the end.
    while (std::getline(objects, line)) {
        const json reading = json::parse(line);
        EXPECT_EQ(reading["outlets"][0]["watts"], 98);
        EXPECT_EQ(reading["total_watts"], 98);
        EXPECT_FALSE(reading["time"].get<std::string>().empty());
        ++count;
    }
    EXPECT_EQ(count, 2);

    const CtlRun text = Ctl(With({"watch", "--count", "1"}));
    EXPECT_EQ(text.code, 0);
    EXPECT_NE(text.out.find("total 98 W"), std::string::npos) << text.out;
}

TEST_F(CtlTest, ThePortComesFromTheEnvironmentWhenNotNamed) {
    StartDevice();
    // The arguments hold no --port here, so the simulator can only be reached through MXT52_PORT,
    // which Ctl sets in the child.
    const CtlRun run = Ctl({"set", "000010"}, sim.PtyPath());
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Outlets(), "000010");
}

// The fixture log: a month's end, a leap day with two sets of rows for one
// hour (a restart), a row a spreadsheet re-saved, a line that is no row and a
// last line a crash cut short.
TEST(CtlEnergyTest, PrintsTheLogsDaysAndMonthsPerOutlet) {
    const std::string log = MXT_CTL_FIXTURE_DIR "/energy_fixture.csv";
    // Three days that end on March 1, 2024 are February 28, February 29 and March 1. The leap day
    // must get its own column, and the oldest comes first.
    const CtlRun days =
        Ctl({"energy", "--log", log, "--days", "3", "--until", "2024-03-01", "--json"});
    ASSERT_EQ(days.code, 0) << days.err;
    const json doc = json::parse(days.out);
    EXPECT_EQ(doc["unit"], "day");
    EXPECT_EQ(doc["source"], "log");
    EXPECT_EQ(doc["log"], log);
    ASSERT_EQ(doc["columns"].size(), 3u);
    const json& leapDay = doc["columns"][1];
    EXPECT_EQ(leapDay["period"], "2024-02-29");
    EXPECT_EQ(leapDay["in_progress"], false);
    ASSERT_EQ(leapDay["outlets"].size(), 6u);
    // Compared as an object, so the yen must be there as well as the kWh, and under these names.
    EXPECT_EQ(leapDay["outlets"][1], json::parse(R"({"outlet":2,"kwh":1.5,"yen":36.0})"));
    EXPECT_EQ(leapDay["outlets"][0]["kwh"], 0.0);
    EXPECT_EQ(leapDay["kwh"], 1.5);
    EXPECT_EQ(doc["columns"][0]["period"], "2024-02-28");
    // A day on which nothing was counted keeps its column with zeros, so the columns stay one for
    // each day asked for.
    EXPECT_EQ(doc["columns"][0]["kwh"], 0.0);
    const json& march = doc["columns"][2];
    EXPECT_EQ(march["period"], "2024-03-01");
    EXPECT_DOUBLE_EQ(march["outlets"][5]["kwh"].get<double>(), 0.001235);
    EXPECT_EQ(march["outlets"][2]["kwh"], 0.0);  // the cut line is not read

    const CtlRun months =
        Ctl({"energy", "--log", log, "--months", "2", "--until", "2024-03-01", "--csv"});
    ASSERT_EQ(months.code, 0) << months.err;
    // The whole text is compared, header and number formats included: six decimals for kWh, three
    // for yen. The totals are sums over the row: 0.050500 + 1.500000 = 1.550500 kWh and 1.364 +
    // 36.000 = 37.364 yen for February.
    EXPECT_EQ(months.out,
              "period,kwh1,kwh2,kwh3,kwh4,kwh5,kwh6,yen1,yen2,yen3,yen4,yen5,yen6,total_kwh,"
              "total_yen,in_progress\n"
              "2024-02,0.050500,1.500000,0.000000,0.000000,0.000000,0.000000,1.364,36.000,0.000,"
              "0.000,0.000,0.000,1.550500,37.364,0\n"
              "2024-03,0.000000,0.000000,0.000000,0.000000,0.000000,0.001235,0.000,0.000,0.000,"
              "0.000,0.000,0.033,0.001235,0.033,0\n");

    // Up to today (the default), the last column is the day in progress.
    const CtlRun now = Ctl({"energy", "--log", log, "--days", "1", "--json"});
    ASSERT_EQ(now.code, 0) << now.err;
    EXPECT_EQ(json::parse(now.out)["columns"][0]["in_progress"], true);

    const struct {
        std::vector<std::string> args;
        // 1 is for a log that can't be read, 2 for arguments that are wrong in themselves: a date
        // that does not exist, zero days, or two options that exclude each other.
        int code;
    } failures[] = {
        {{"energy", "--log", log + ".missing"}, 1},
        {{"energy", "--log", log, "--until", "2023-02-29"}, 2},
        {{"energy", "--log", log, "--days", "0"}, 2},
        {{"energy", "--log", log, "--days", "2", "--months", "2"}, 2},
        {{"energy", "--log", log, "--csv", "--json"}, 2},
    };
    for (const auto& f : failures) {
        const CtlRun run = Ctl(f.args);
        EXPECT_EQ(run.code, f.code) << f.args.back();
        // Errors go to stderr and leave stdout empty, so a script that reads the output never
        // takes a message for data.
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_FALSE(run.err.empty());
    }
}

// mxt52ctl rules --file on the program's settings file and the bridge's
// config: listed and changed in place, everything else kept, a change that
// is not one refused with the key named and the file untouched.
TEST(CtlRulesTest, FilesAreListedAndChangedInPlace) {
    char folder[] = "/tmp/mxt52ctl-rules-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string ini = std::string(folder) + "/MXT52.ini";
    // Binary, so the \r\n line ends are stored as written. The stream is a temporary that closes
    // at the end of this statement, so the file is complete before the command opens it.
    std::ofstream(ini, std::ios::binary)
        << "[Setting]\r\nPort=3\r\n[Outlet3]\r\nTripWatts=900\r\nTripSeconds=3\r\nTripped=1\r\n";
    CtlRun run = Ctl({"rules", "--file", ini, "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    json doc = json::parse(run.out);
    EXPECT_EQ(doc["source"], "file");
    ASSERT_EQ(doc["outlets"].size(), 6u);
    // The array has a place for each outlet, from 1 on, so outlet 3 is at index 2 even though it
    // is the one outlet with rules.
    EXPECT_EQ(doc["outlets"][2]["rules"], json::array({"TripWatts=900", "TripSeconds=3"}));
    EXPECT_EQ(doc["outlets"][2]["tripped"], true);
    EXPECT_EQ(doc["outlets"][2]["trip"], nullptr) << "a file has no state";

    run =
        Ctl({"rules", "set", "3", "Schedule1=on 07:30 mon-fri", "TimerMinutes=30", "--file", ini});
    ASSERT_EQ(run.code, 0) << run.err;
    // The output shows the outlet's rules after the change, with the trip rule that was there
    // before still in place. The schedule comes first and the timer last, in the order of the
    // listing, and the lines end in \n although the file has \r\n.
    EXPECT_EQ(run.out,
              "[Outlet3]\nSchedule1=on 07:30 mon-fri\nTripWatts=900\nTripSeconds=3\n"
              "TimerMinutes=30\n; TRIPPED: stays off until a person switches it on\n");
    // The running program doesn't take up an edited file until it starts again. This note goes to
    // stderr, so stdout holds the rules alone.
    EXPECT_NE(run.err.find("next start"), std::string::npos) << run.err;
    // Kept to compare with after the refused changes below.
    const std::string stored = Slurp(ini);
    // What stands before the outlet's rules must be the same bytes as before, in the same order
    // and with the same line ends.
    EXPECT_EQ(stored.rfind("[Setting]\r\nPort=3\r\n[Outlet3]\r\n", 0), 0u) << stored;
    EXPECT_NE(stored.find("Schedule1=on 07:30 mon-fri\r\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("Tripped=1\r\n"), std::string::npos) << "the latch stays";

    // The message names what the user has to correct. With an empty TripWatts the trip rule would
    // be left with its seconds alone, so there the message speaks of TripSeconds. The latch can't
    // be cleared as if it were a rule.
    const struct {
        std::vector<std::string> args;
        int code;
        const char* err;
    } refused[] = {
        {{"rules", "--file", ini, "set", "3", "TimerMinutes=30x"}, 2, "TimerMinutes"},
        {{"rules", "--file", ini, "set", "3", "Tripped=0"}, 2, "Tripped"},
        {{"rules", "--file", ini, "set", "3", "TripWatts="}, 2, "TripSeconds"},
        {{"rules", "--file", ini, "set", "3", "TimerMinutes"}, 2, "KEY=VALUE"},
        {{"rules", "--file", ini, "set", "7", "TimerMinutes=3"}, 2, "outlet"},
        {{"rules", "--file", ini + ".missing"}, 1, "no such file"},
        {{"rules"}, 2, "--file"},  // no MXT52.EXE here
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.err);
        run = Ctl(r.args);
        EXPECT_EQ(run.code, r.code) << run.err;
        EXPECT_NE(run.err.find(r.err), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    // One comparison after the loop covers the refused changes together, since none of them may
    // have written a byte.
    EXPECT_EQ(Slurp(ini), stored) << "nothing changed";

    const std::string conf = std::string(folder) + "/mxt52-mqtt.conf";
    std::ofstream(conf, std::ios::binary)
        << "port = \"/dev/ttyUSB0\"\n\n[outlet2]\ntimer-minutes = 10\n";
    // The same key names are given for both kinds of file. The bridge's config spells them
    // trip-watts and trip-seconds, and the new keys land before the timer line that was already
    // there, with the blank line and the port untouched.
    run = Ctl({"rules", "--file", conf, "set", "2", "TripWatts=800", "TripSeconds=2"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("next start"), std::string::npos) << run.err;
    EXPECT_EQ(Slurp(conf),
              "port = \"/dev/ttyUSB0\"\n\n[outlet2]\ntrip-watts = 800\ntrip-seconds = 2\n"
              "timer-minutes = 10\n");
    // clear removes the outlet's rules, and the listing after it shows an empty array for outlet
    // 2, not a null or a missing entry.
    run = Ctl({"rules", "--file", conf, "clear", "2"});
    ASSERT_EQ(run.code, 0) << run.err;
    run = Ctl({"rules", "--file", conf, "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(json::parse(run.out)["outlets"][1]["rules"], json::array());
    std::filesystem::remove_all(folder);
}

TEST_F(CtlTest, DeviceFaultsGiveTheirExitCode) {
    struct Case {
        const char* fault;
        std::vector<std::string> args;
        // 3 means that no device was recognised, so nothing was switched. 6 means that the command
        // went out and the echo was wrong, so the outlets may have changed without proof.
        int code;
        const char* says;
    };
    const Case cases[] = {
        {"silent", {"status"}, 3, "no MXT-52 answers"},
        {"wrong-id", {"set", "111111"}, 3, "no MXT-52 answers"},
        {"wrong-echo", {"set", "111111"}, 6, "did not confirm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        sim.Stop();
        ASSERT_NO_FATAL_FAILURE(StartDevice({"--fault", c.fault}));
        const CtlRun run = Ctl(With(c.args));
        EXPECT_EQ(run.code, c.code);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // The wrong-echo device identifies itself properly and does receive the switching command,
        // so it is left out of this check.
        if (std::string(c.fault) != "wrong-echo") {
            // A device that is not ours is never switched.
            for (const std::string& line : sim.ReceivedLines()) {
                EXPECT_EQ(line.rfind("SC", 0), std::string::npos) << line;
            }
        }
    }
}

TEST_F(CtlTest, APortHeldOrMissingIsToldApart) {
    StartDevice();
    {
        // Another program holds the port as CCommPort does.
        const int held = ::open(sim.PtyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(held, 0);
        // The lock belongs to this open of the port. The command opens the port for itself and so
        // meets the lock, although its process is a child of this one. It is held until close,
        // after the run has ended.
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        const CtlRun run = Ctl(With({"status"}));
        // A port in use gives 4 and a missing one 3, so a script can tell a port worth trying
        // again later from a wrong name.
        EXPECT_EQ(run.code, 4);
        EXPECT_NE(run.err.find("in use"), std::string::npos) << run.err;
        ::close(held);
    }
    const CtlRun missing = Ctl({"--port", "/dev/mxt52-no-such-port", "status"});
    EXPECT_EQ(missing.code, 3);
    EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing.err;
    // Neither run may have sent a byte to the simulator, not even WHO?, since that could disturb
    // the program that holds the port.
    EXPECT_TRUE(sim.ReceivedLines().empty());
}

TEST(CtlUsageTest, MistakesAreUsageErrorsAndHelpIsThere) {
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    // Outlet numbers run from 1 to 6, so 0 and 7 are refused like a letter, and a pattern needs
    // six characters of 0 or 1. Help works for a command even when its own arguments are missing,
    // as "on" without an outlet is an error but "on --help" is not.
    const Case cases[] = {
        {{}, 2},
        {{"flip"}, 2},
        {{"on"}, 2},
        {{"on", "7"}, 2},
        {{"on", "0"}, 2},
        {{"off", "x"}, 2},
        {{"set", "10100"}, 2},
        {{"set", "10100a"}, 2},
        {{"watch", "--csv", "--json"}, 2},
        {{"watch", "--interval", "0"}, 2},
        {{"status"}, 2},  // natively there is no program: a port must be named
        {{"--port", "COMx", "status"}, 2},
        {{"--help"}, 0},
        {{"status", "--help"}, 0},
        {{"on", "--help"}, 0},
        {{"set", "--help"}, 0},
        {{"watch", "--help"}, 0},
        {{"--version"}, 0},
    };
    for (const Case& c : cases) {
        // The trace is built from the whole argument list because the first case has none, so
        // there is no first argument to show.
        std::string name;
        for (const std::string& a : c.args) {
            name += a + " ";
        }
        SCOPED_TRACE(name);
        const CtlRun run = Ctl(c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        // Help and version are results and go to stdout; a mistake is explained on stderr.
        if (c.code == 0) {
            EXPECT_FALSE(run.out.empty());
        } else {
            EXPECT_FALSE(run.err.empty());
        }
    }
    // Each command's help says what direct mode can do.
    EXPECT_NE(Ctl({"on", "--help"}).out.find("all six"), std::string::npos);
}

}  // namespace
