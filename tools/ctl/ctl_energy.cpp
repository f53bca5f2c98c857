/*
 * Prints what each outlet used and cost per day or month as a table, CSV or JSON. RunEnergy turns
 * the options into a unit, a count and a last day, then has AskProgramEnergy or LogColumns fill
 * one vector of columns, and hands that to the formatter chosen. Both sources fill the same
 * vector, so a formatter needs the Source only to name it. Amounts stay whole milli-watt-hours and
 * thousandths of a yen until they are written out. A last day of 0 means that none was given, and
 * each step has to treat it so.
 */
#include "ctl_energy.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "control/control_protocol.h"
#include "ctl_channel.h"
#include "ctl_exit.h"
#include "ctl_reply.h"
#include "ctl_strip.h"
#include "energy/energy_clock.h"
#include "energy/energy_csv.h"
#include "energy/energy_history.h"
#include "energy/energy_store.h"
#include "energy/energy_text.h"

namespace mxt::ctl {
namespace {

using nlohmann::json;

constexpr int kDefaultDays = 31;
// Ten years of days take the program a few milliseconds; this is only for
// a program that hangs.
constexpr int kEnergyReplyWaitMs = 15000;

// Thousandths of a yen as yen with three decimals ("11.133").
std::string Thousandths(int64_t value) {
    std::string text;
    AppendThousandths(text, value);
    return text;
}

// Milli-watt-hours as kWh with six decimals, exactly ("0.412345").
std::string KwhText(int64_t milliWh) {
    const bool negative = milliWh < 0;
    // The subtraction is done unsigned, so that even the lowest int64_t has a magnitude; negating
    // it as a signed number would overflow.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(milliWh) : milliWh;
    char text[32];
    // The sign is written apart because the whole part may be 0 and would lose it: -412345 gives
    // "-", 0 and 412345, so "-0.412345". The fraction is padded to six digits, else 1000042 would
    // read "1.42" instead of "1.000042".
    std::snprintf(text, sizeof text, "%s%llu.%06llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 1000000),
                  static_cast<unsigned long long>(magnitude % 1000000));
    return text;
}

// Where the figures came from: the running program (the hour in progress
// included), or the log file.
struct Source {
    bool program = false;
    std::string log;
};

std::string Json(const std::vector<HistoryColumn>& columns, HistoryUnit unit,
                 const Source& source) {
    // An array made explicitly, so that it prints as [] and not as null when nothing is added.
    json list = json::array();
    for (const HistoryColumn& c : columns) {
        json outlets = json::array();
        for (int i = 0; i < kOutletCount; ++i) {
            // Here the amounts become floating-point numbers, 412345 milli-watt-hours being
            // 0.412345; Csv writes its digits from the integers instead.
            const EnergyAmount& a = c.outlets[static_cast<size_t>(i)];
            outlets.push_back(
                {{"outlet", i + 1}, {"kwh", a.milliWh / 1e6}, {"yen", a.milliYen / 1e3}});
        }
        const EnergyAmount sum = c.Sum();
        list.push_back({{"period", HistoryPeriodText(c.key, unit)},
                        {"in_progress", c.inProgress},
                        {"outlets", outlets},
                        {"kwh", sum.milliWh / 1e6},
                        {"yen", sum.milliYen / 1e3}});
    }
    // dump() without an indent keeps the object on one line, and this json type sorts its keys, so
    // the order written here is not the order printed.
    const json doc = {{"unit", unit == HistoryUnit::kDay ? "day" : "month"},
                      {"source", source.program ? "program" : "log"},
                      {"log", source.log},
                      {"columns", list}};
    return doc.dump() + "\n";
}

// The header counts to kOutletCount while the rows walk c.outlets, so both must have the same
// length. The order is all kWh, all yen, then the totals; a column added to one part must be added
// at the same place in the other.
std::string Csv(const std::vector<HistoryColumn>& columns, HistoryUnit unit) {
    std::string text = "period";
    for (int i = 1; i <= kOutletCount; ++i) {
        text += ",kwh" + std::to_string(i);
    }
    for (int i = 1; i <= kOutletCount; ++i) {
        text += ",yen" + std::to_string(i);
    }
    text += ",total_kwh,total_yen,in_progress\n";
    for (const HistoryColumn& c : columns) {
        text += HistoryPeriodText(c.key, unit);
        for (const EnergyAmount& a : c.outlets) {
            text += "," + KwhText(a.milliWh);
        }
        for (const EnergyAmount& a : c.outlets) {
            text += "," + Thousandths(a.milliYen);
        }
        const EnergyAmount sum = c.Sum();
        text += "," + KwhText(sum.milliWh) + "," + Thousandths(sum.milliYen) +
                (c.inProgress ? ",1\n" : ",0\n");
    }
    return text;
}

std::string Table(const std::vector<HistoryColumn>& columns, HistoryUnit unit,
                  const Source& source) {
    // The path is appended directly and not through the fixed buffer below, which would cut a long
    // one short.
    std::string text = (source.program ? "from MXT52.EXE, log: " : "log: ") + source.log + "\n";
    char line[256];
    std::snprintf(line, sizeof line, "%-11s", unit == HistoryUnit::kDay ? "day" : "month");
    text += line;
    for (int i = 1; i <= kOutletCount; ++i) {
        // Nine characters after a blank, the same as the rows below use; the widths must change
        // together or the headings drift off their figures.
        std::snprintf(line, sizeof line, " %9s", ("kWh " + std::to_string(i)).c_str());
        text += line;
    }
    // Spaced by hand to end where the rows' " %10s %11s" ends: 11 characters for the kWh, 12 for
    // the yen.
    text += "  total kWh   total yen\n";
    for (const HistoryColumn& c : columns) {
        // The star joins the period before padding, so it takes one of the 11 characters and the
        // figures stay in line.
        const std::string period = HistoryPeriodText(c.key, unit) + (c.inProgress ? "*" : "");
        std::snprintf(line, sizeof line, "%-11s", period.c_str());
        text += line;
        for (const EnergyAmount& a : c.outlets) {
            std::snprintf(line, sizeof line, " %9s", FormatKwh(a.milliWh).c_str());
            text += line;
        }
        const EnergyAmount sum = c.Sum();
        std::snprintf(line, sizeof line, " %10s %11s\n", FormatKwh(sum.milliWh).c_str(),
                      FormatYen(sum.milliYen).c_str());
        text += line;
    }
    // Only the last column decides whether the star is explained. back() needs at least one
    // column, so an empty vector must not get here.
    return columns.back().inProgress ? text + "* in progress\n" : text;
}

// The columns from the log file itself; the exit code.
int LogColumns(const std::string& path, HistoryUnit unit, int count, int until,
               std::vector<HistoryColumn>& columns) {
    EnergyTotals totals;
    const StoredRead read = ReadTotalsOfLog(*MakeFileEnergyStore(path), totals);
    if (read != StoredRead::kRead) {
        // A missing and a busy file get their reason; any other result names the path alone.
        std::fprintf(stderr, "mxt52ctl: cannot read the energy log %s%s\n", path.c_str(),
                     read == StoredRead::kMissing ? ": there is no such file"
                     : read == StoredRead::kBusy  ? ": another program holds it"
                                                  : "");
        return kExitFailure;
    }
    // Like the program: today, or the latest day of the log when the clock
    // has gone back behind it.
    int today = DayOf(HourKeyOf(PlatformLocalNow()));
    // The days are sorted by key, so the last entry is the latest day. With no day in the log
    // there is nothing to look at and the clock's day stands.
    if (!totals.Days().empty()) {
        today = std::max(today, totals.Days().rbegin()->first);
    }
    // From here on 0 is replaced by a real day; today itself is still needed below to tell whether
    // the last column is over.
    columns = HistoryColumns(totals, unit, count, until == 0 ? today : until);
    // A day or month of the past is over, whatever column it is.
    const int todayKey = unit == HistoryUnit::kDay ? today : MonthOf(today);
    // The keys compared must be of the same unit, hence MonthOf above. By month, a last column of
    // January is over once today lies in February, while one of February is still in progress
    // whichever of its days was asked for.
    columns.back().inProgress = columns.back().key >= todayKey;
    return kExitOk;
}

// What became of asking the program. kNotAsked and kFellBack both lead to the log, but only the
// second makes RunEnergy say why; kFailed ends the command with the outcome's code.
struct ProgramAnswer {
    enum Result { kNotAsked, kAnswered, kFellBack, kFailed } result;
    Outcome outcome;  // kFellBack: why; kFailed: the failure
};

// The running program's figures (Windows), or why the log is read instead.
ProgramAnswer AskProgramEnergy(HistoryUnit unit, int count, int until, std::string& log,
                               std::vector<HistoryColumn>& columns) {
    // Where no program can exist, the log is the normal source, so this is no fallback and gives
    // no note.
    if (!ProgramChannel::ProgramPossible()) {
        return {ProgramAnswer::kNotAsked, {}};
    }
    // The unit is told by the name of the key: 12 months go out as "months": 12, without a "days"
    // key.
    json request = {{"v", control::kProtocolVersion},
                    {"op", "energy"},
                    {unit == HistoryUnit::kDay ? "days" : "months", count}};
    if (until != 0) {
        // The last day is sent as a day even when months are asked for, as RunEnergy parsed it as
        // one.
        request["until"] = HistoryPeriodText(until, HistoryUnit::kDay);
    }
    json reply;
    bool noProgram = false;
    const Outcome asked = AskProgram(request, reply, kEnergyReplyWaitMs, &noProgram);
    // Tested before the exit code, so that an absent program leads to the log and not to a
    // failure. The code put in the answer is kExitOk because the command goes on.
    if (noProgram) {
        return {ProgramAnswer::kFellBack,
                {kExitOk, ProgramChannel::ProgramWindowExists()
                              ? "MXT52.EXE runs but its control channel is unavailable"
                              : "MXT52.EXE is not running"}};
    }
    if (asked.code != kExitOk) {
        // The reply may still be null when the exchange failed, and value() throws on anything but
        // an object.
        const std::string error = reply.is_object() ? reply.value("error", "") : "";
        if (error == control::error::kUnknownOp || error == control::error::kUnavailable) {
            // An older program, or one without its ledger (starting, ending).
            return {ProgramAnswer::kFellBack, {kExitOk, asked.message}};
        }
        return {ProgramAnswer::kFailed, asked};
    }
    // The reply is read against the same unit, count and last day that were asked for. One that
    // cannot be read is a failure and does not lead to the log.
    const Outcome read = ReadEnergy(reply, unit, count, until, log, columns);
    if (read.code != kExitOk) {
        return {ProgramAnswer::kFailed, read};
    }
    return {ProgramAnswer::kAnswered, {}};
}

}  // namespace

// CLI11 keeps references to the fields of `options` and writes them during the parse, so `options`
// must outlive it. The range checks refuse 0, which lets RunEnergy take 0 for "not given".
CLI::App* AddEnergyCommand(CLI::App& app, EnergyOptions& options) {
    auto* energy = app.add_subcommand("energy",
                                      "each outlet's energy (kWh) and cost (yen) by day or by "
                                      "month, from the program or the log");
    auto* days = energy->add_option("--days", options.days, "the last N days (default 31)")
                     ->check(CLI::Range(1, kMaxHistoryDays));
    auto* months = energy->add_option("--months", options.months, "the last N months")
                       ->check(CLI::Range(1, kMaxHistoryMonths));
    // So at most one of the two counts is above 0 when RunEnergy picks the unit.
    days->excludes(months);
    auto* csv = energy->add_flag("--csv", "comma-separated values, a header line first");
    auto* jsonFlag = energy->add_flag("--json", "one JSON object");
    csv->excludes(jsonFlag);
    energy->add_option("--log", options.log,
                       "the energy log (default: where the program keeps it)");
    energy->add_option("--until", options.until, "the last day shown, YYYY-MM-DD (default: today)");
    // Runs during the parse, when the flags are counted. The two pointers are captured by value
    // because these local variables are gone by then; the options they point to belong to the app.
    energy->callback([&options, csv, jsonFlag] {
        options.format = csv->count() > 0        ? EnergyFormat::Csv
                         : jsonFlag->count() > 0 ? EnergyFormat::Json
                                                 : EnergyFormat::Text;
    });
    energy->footer(
        "On Windows the running MXT52.EXE answers from its ledger, the hour in progress "
        "included; with no program running (and with --log, and on Linux) the log is read, "
        "which holds every finished hour: the hour in progress joins it when it ends.");
    return energy;
}

int RunEnergy(const EnergyOptions& options) {
    int until = 0;
    // Checked before anything is asked or read, so a mistyped date ends as a usage error whatever
    // the source.
    if (!options.until.empty() && !ParseHistoryPeriod(options.until, HistoryUnit::kDay, until)) {
        std::fprintf(stderr, "mxt52ctl: \"%s\" is no date: YYYY-MM-DD\n", options.until.c_str());
        return kExitUsage;
    }
    // Months win when given; with both counts 0 the result is kDefaultDays days.
    const HistoryUnit unit = options.months > 0 ? HistoryUnit::kMonth : HistoryUnit::kDay;
    const int count = options.months > 0 ? options.months
                      : options.days > 0 ? options.days
                                         : kDefaultDays;
    Source source;
    std::vector<HistoryColumn> columns;
    // A path in --log rules the program out, even a running one. Otherwise the program's answer
    // also fills source.log, which the log branch below sets anew.
    const ProgramAnswer asked = options.log.empty()
                                    ? AskProgramEnergy(unit, count, until, source.log, columns)
                                    : ProgramAnswer{ProgramAnswer::kNotAsked, {}};
    switch (asked.result) {
        case ProgramAnswer::kAnswered:
            source.program = true;
            break;
        case ProgramAnswer::kFailed:
            return Fail(asked.outcome);
        case ProgramAnswer::kFellBack:
            // On stderr, so that CSV or JSON on stdout stays readable for a script.
            std::fprintf(stderr,
                         "mxt52ctl: %s; the figures are read from the log (the hour "
                         "in progress is not in it yet)\n",
                         asked.outcome.message.c_str());
            [[fallthrough]];
        case ProgramAnswer::kNotAsked: {
            source.log = options.log.empty() ? DefaultEnergyLogPath() : options.log;
            const int code = LogColumns(source.log, unit, count, until, columns);
            if (code != kExitOk) {
                return code;
            }
            break;
        }
    }
    std::string text;
    switch (options.format) {
        case EnergyFormat::Json:
            text = Json(columns, unit, source);
            break;
        case EnergyFormat::Csv:
            text = Csv(columns, unit);
            break;
        case EnergyFormat::Text:
            text = Table(columns, unit, source);
            break;
    }
    // The whole text is built first, so the failures above leave stdout empty.
    std::fputs(text.c_str(), stdout);
    // Output is buffered, so a full disk or a closed pipe may only show at the flush; a script
    // then gets a failure code instead of a silently cut file.
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

}  // namespace mxt::ctl
