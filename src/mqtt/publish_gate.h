// The rhythm of the readings topics (power, cost): a value goes out when it
// changes, but a topic is published at most once per interval; a change
// within the interval waits and goes out, as the latest value, when the
// interval is up. Unchanged values are not sent again.
//
// Times are milliseconds of one monotonic clock, handed in by the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>

namespace mxt::mqtt {

// NextDue's answer when nothing waits.
constexpr int64_t kNothingDue = std::numeric_limits<int64_t>::max();

class PublishGate {
public:
    using Publish = std::function<void(const std::string& topic, const std::string& value)>;

    PublishGate(int64_t intervalMs, Publish publish)
        : m_intervalMs(intervalMs), m_publish(std::move(publish)) {}

    // A new value of `topic`: published now, or when its interval is up.
    void Offer(const std::string& topic, const std::string& value, int64_t now);
    // Publishes the waiting values whose interval is up.
    void Poll(int64_t now);
    // Forgets a waiting value (the reading went away before it was sent).
    void Drop(const std::string& topic);
    // When the first waiting value is due (Poll publishes it from then on);
    // kNothingDue when none waits. An owner sleeps until then, not in steps.
    int64_t NextDue() const;

private:
    struct Slot {
        std::string sent;
        bool everSent = false;
        int64_t sentAt = 0;
        std::string waiting;
        bool hasWaiting = false;
    };

    int64_t m_intervalMs;
    Publish m_publish;
    std::map<std::string, Slot> m_slots;
};

// Something done at most once per interval however often it is asked for
// (the bridge's whole republishing when Home Assistant says "online"): the
// first request runs at once; requests within the interval after a run are
// kept as one, which runs when the interval is up, so the last request is
// never lost and a flood of them costs one run per interval.
class RateLimit {
public:
    explicit RateLimit(int64_t intervalMs) : m_intervalMs(intervalMs) {}

    // True: run now. False: it runs when Due says so.
    bool Request(int64_t now);
    // True once when a kept request's interval is up: run now.
    bool Due(int64_t now);
    // When Due will say so; kNothingDue while no request is kept.
    int64_t NextDue() const { return m_kept ? m_ranAt + m_intervalMs : kNothingDue; }

private:
    int64_t m_intervalMs;
    bool m_ran = false;
    int64_t m_ranAt = 0;
    bool m_kept = false;
};

}  // namespace mxt::mqtt
