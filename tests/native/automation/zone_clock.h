// A clock the test moves by hand, whose local time comes from a real time
// zone of the tz database (TZ is set for the test's life and put back
// after), so daylight-saving days are the real ones.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "automation/automation_clock.h"

namespace mxt::testing {

// Milliseconds since 1970-01-01 00:00 UTC of a UTC date and time.
inline int64_t Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return ((DaysFromCivil(y, mo, d) * 24 + h) * 60 + mi) * 60000 + int64_t{s} * 1000;
}

class ZoneClock final : public AutomationClock {
public:
    ZoneClock(const char* zone, int64_t utcMs) : m_utcMs(utcMs) {
        if (const char* old = std::getenv("TZ")) {
            m_oldZone = old;
        }
        // Without the zone's file the C library falls back to UTC silently.
        EXPECT_TRUE(std::filesystem::exists(std::string("/usr/share/zoneinfo/") + zone))
            << zone << ": install tzdata";
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneClock() override {
        if (m_oldZone) {
            setenv("TZ", m_oldZone->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ZoneClock(const ZoneClock&) = delete;
    ZoneClock& operator=(const ZoneClock&) = delete;

    int64_t MonotonicMs() override { return m_monoMs; }
    int64_t UtcMs() override { return m_utcMs; }
    LocalTime LocalNow() override {
        const time_t seconds = static_cast<time_t>(m_utcMs / 1000);
        tm local{};
        localtime_r(&seconds, &local);
        LocalTime t;
        t.year = local.tm_year + 1900;
        t.month = local.tm_mon + 1;
        t.day = local.tm_mday;
        t.hour = local.tm_hour;
        t.minute = local.tm_min;
        t.second = local.tm_sec;
        t.millisecond = static_cast<int>(m_utcMs % 1000);
        return t;
    }

    // Time passes: both clocks move.
    void Advance(int64_t ms) {
        m_monoMs += ms;
        m_utcMs += ms;
    }
    // The PC sleeps: the wall clock moves, the monotonic one stands still.
    void Sleep(int64_t ms) { m_utcMs += ms; }
    // The wall clock alone is set.
    void SetUtc(int64_t utcMs) { m_utcMs = utcMs; }
    int64_t Mono() const { return m_monoMs; }

private:
    int64_t m_monoMs = 5000000;
    int64_t m_utcMs;
    std::optional<std::string> m_oldZone;
};

}  // namespace mxt::testing
