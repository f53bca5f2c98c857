// The automation's files on any content: the event log with its pending
// file, and the rules' sections of a settings file. Besides crashes and
// sanitizer reports it stops on any broken promise: an event row or a rule
// that does not read back as written, bytes of the old log changed by an
// append, an appended event that is not the newest, or rules that change
// when written and read again.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "automation/event_log.h"
#include "automation/rules_ini.h"
#include "settings/profile_text.h"
#include "fuzz_check.h"
#include "fuzz_energy_store.h"

namespace {

void CheckEventLog(FuzzedDataProvider& in) {
    mxt::fuzz::Files files;
    files.log = in.ConsumeRandomLengthString(4096);
    if (in.ConsumeBool()) {
        files.pending = "log-size=" + std::to_string(files.log.size()) + "\r\n" +
                        in.ConsumeRandomLengthString(1024);
        files.pendingExists = true;
    }
    const std::vector<mxt::SwitchEvent> before = mxt::NewestEvents(files.log, 100000);
    for (const mxt::SwitchEvent& e : before) {
        const std::string row = mxt::FormatEventRow(e);
        mxt::SwitchEvent back;
        CHECK(mxt::ParseEventRow(std::string_view(row).substr(0, row.size() - 2), back));
        CHECK(back == e);
    }
    const std::string old = files.log;
    mxt::EventLog log(files);
    CHECK(log.Open());
    const mxt::SwitchEvent added = mxt::MakeSwitchEvent(
        1767225600000, mxt::LocalTime{2026, 1, 1, 9, 0, 0, 0}, in.ConsumeIntegralInRange(1, 6),
        mxt::SwitchCause::kTrip, in.ConsumeBool(), mxt::Confirmed::kOff);
    CHECK(log.Append(added));
    CHECK(files.log.compare(0, old.size(), old) == 0);  // only appended to
    CHECK(!files.pendingExists);
    const std::vector<mxt::SwitchEvent> after = mxt::NewestEvents(files.log, 100000);
    CHECK(!after.empty() && after.front() == added);
    CHECK(after.size() >= before.size() + 1);  // recovered rows may come between
}

void CheckRules(FuzzedDataProvider& in) {
    std::string text = in.ConsumeRemainingBytesAsString();
    std::vector<std::string> problems;
    const mxt::RulesSettings read = mxt::ReadRulesText(text, problems);
    for (const mxt::OutletRules& rules : read.rules) {
        for (const mxt::ScheduleEntry& e : rules.schedules) {
            mxt::ScheduleEntry back;
            CHECK(mxt::ParseScheduleEntry(mxt::FormatScheduleEntry(e), back));
            CHECK(back == e);
        }
    }
    std::string written = mxt::NormalizeLineEnds(text);
    if (mxt::WriteRulesText(written, read)) {
        std::vector<std::string> again;
        CHECK(mxt::ReadRulesText(written, again) == read);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        CheckEventLog(in);
    } else {
        CheckRules(in);
    }
    return 0;
}
