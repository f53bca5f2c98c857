// The rhythm of the readings topics (power, cost): a value goes out when it
// changes, but a topic is published at most once per interval; a change
// within the interval waits and goes out, as the latest value, when the
// interval is up. Unchanged values are not sent again.
//
// Times are milliseconds of one monotonic clock, handed in by the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace mxt::mqtt {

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

}  // namespace mxt::mqtt
