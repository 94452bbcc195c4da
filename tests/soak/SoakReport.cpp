/*
 * Turns the clients' printed lines into per-client records and, on request, into one summary. Add,
 * Killed and Memory only collect; Summarise is const and works everything out afresh, so it can be
 * called during the run as well as at its end. It compares what each sender sent with what each
 * other client received, pair by pair, and leaves the text to Describe.
 */
#include "soak/SoakReport.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include <fmt/format.h>

bool SoakReport::Add(int client, const std::string& line) {
    std::istringstream in(line);
    char kind = 0;
    double t = 0;
    if (!(in >> kind >> t)) return false;
    // Makes the client's record if it is new, even when the rest of the line then proves
    // unreadable.
    Client& c = clients_[client];
    switch (kind) {
    case 'J': {
        int actor = 0;
        if (!(in >> actor)) return false;
        // Opens a stay; the -1 is replaced by the time of the next D line or of the kill.
        c.InRoom.emplace_back(t, -1.0);
        c.Actors.push_back(actor);
        return true;
    }
    case 'D':
        ++c.Disconnects;
        // Closes only a stay that is still open, so a second D in a row counts as a disconnect but
        // does not move the time of leaving.
        if (!c.InRoom.empty() && c.InRoom.back().second < 0) c.InRoom.back().second = t;
        return true;
    case 'L': {
        int actor = 0;
        if (!(in >> actor)) return false;
        c.Left.emplace_back(t, actor);
        return true;
    }
    case 'S': {
        int seq = 0;
        if (!(in >> seq)) return false;
        c.Sent.push_back(Call{seq, t});
        return true;
    }
    case 'C': {
        int from = 0, seq = 0;
        double sent = 0;
        if (!(in >> from >> seq >> sent)) return false;
        c.From[from].push_back(Received{seq, t, sent});
        return true;
    }
    case 'U': {
        long count = 0;
        double gap = 0;
        if (!(in >> count)) return false;
        // The gap is optional: a U line with a count alone is still accepted.
        if (in >> gap) c.LongestFrameGap = std::max(c.LongestFrameGap, gap);
        c.Streams += count;
        return true;
    }
    default: return false;
    }
}

void SoakReport::Killed(int client, double at) {
    Client& c = clients_[client];
    c.KilledAt = at;
    // A killed client prints no D line, so its stay is closed here; left open, it would count as
    // in the room until the end.
    if (!c.InRoom.empty() && c.InRoom.back().second < 0) c.InRoom.back().second = at;
}

void SoakReport::Memory(double at, long kilobytes) { memory_.emplace_back(at, kilobytes); }

SoakReport::Summary SoakReport::Summarise(double end) const {
    Summary summary;
    std::vector<double> delays;
    double inRoomSeconds = 0;
    long streams = 0;
    for (auto& [index, receiver] : clients_) {
        summary.Disconnects += receiver.Disconnects;
        summary.LongestFrameGap = std::max(summary.LongestFrameGap, receiver.LongestFrameGap);
        streams += receiver.Streams;
        // A stay still open is counted up to `end`.
        for (auto& [joined, left] : receiver.InRoom) inRoomSeconds += std::max(0.0, (left < 0 ? end : left) - joined);
        auto inRoom = [&](double t) {
            for (auto& [joined, left] : receiver.InRoom)
                if (t >= joined && (left < 0 || t < left)) return true;
            return false;
        };
        for (auto& [senderIndex, sender] : clients_) {
            if (senderIndex == index) continue;
            std::set<int> due;
            for (const Call& call : sender.Sent) {
                // For a kill at 1060, calls sent after 1057 are not due, whether the killed client
                // is the sender or, in the next check, the receiver.
                if (sender.KilledAt >= 0 && call.At > sender.KilledAt - KILL_MARGIN) continue;
                if (receiver.KilledAt >= 0 && call.At > receiver.KilledAt - KILL_MARGIN) continue;
                if (call.At <= end && inRoom(call.At)) due.insert(call.Sequence);
            }
            std::set<int> got;
            int highest = -1;
            auto it = receiver.From.find(senderIndex);
            if (it != receiver.From.end())
                for (const Received& r : it->second) {
                    // Only the first copy of a call counts for delay, order and receipt; later
                    // ones just add to Duplicated.
                    if (!got.insert(r.Sequence).second) {
                        ++summary.Duplicated;
                        continue;
                    }
                    // A call is reordered when a higher number came before it: 1, 3, 2 counts one,
                    // for the 2.
                    if (r.Sequence < highest) ++summary.Reordered;
                    highest = std::max(highest, r.Sequence);
                    delays.push_back(r.At - r.SentAt);
                    // Calls that were not due still enter the delays, but not Received, so that
                    // Due equals Received plus Lost.
                    if (due.count(r.Sequence)) ++summary.Received;
                }
            summary.Due += static_cast<long>(due.size());
            for (int seq : due)
                if (!got.count(seq)) ++summary.Lost;
        }
    }
    std::sort(delays.begin(), delays.end());
    auto at = [&](double q) {
        if (delays.empty()) return 0.0;
        // Nearest rank in the sorted delays: for 5 of them q = 0.5 gives ceil(2.5) - 1 = 2, the
        // middle one; for 10, q = 0.99 gives index 9, the largest.
        size_t i = std::min(delays.size() - 1, static_cast<size_t>(std::ceil(q * static_cast<double>(delays.size()))) - 1);
        return delays[i];
    };
    summary.P50 = at(0.5);
    summary.P90 = at(0.9);
    summary.P99 = at(0.99);
    summary.P999 = at(0.999);
    summary.Max = delays.empty() ? 0 : delays.back();
    // A delay of exactly 1 s is not over: 0.2, 1.0, 1.5 and 3.0 give 2 / 4 = 0.5.
    if (!delays.empty())
        summary.OverOneSecond = static_cast<double>(delays.end() - std::upper_bound(delays.begin(), delays.end(), 1.0)) /
                                static_cast<double>(delays.size());
    // Divides by the summed room time of all clients: 6000 updates over two stays of 100 s give
    // 30.
    summary.StreamsPerSecond = inRoomSeconds > 0 ? static_cast<double>(streams) / inRoomSeconds : 0;

    for (auto& [killedIndex, killed] : clients_) {
        if (killed.KilledAt < 0 || killed.Actors.empty()) continue;
        // The actor number of its latest join, the one the others see leaving after the kill.
        int actor = killed.Actors.back();
        for (auto& [index, other] : clients_) {
            if (index == killedIndex || other.KilledAt >= 0) continue;
            Notice notice{index, -1};
            // The first matching departure at or after the kill counts; without one, Seconds stays
            // -1.
            for (auto& [t, left] : other.Left)
                if (left == actor && t >= killed.KilledAt) {
                    notice.Seconds = t - killed.KilledAt;
                    break;
                }
            summary.KillNotices.push_back(notice);
        }
    }
    if (!memory_.empty()) {
        summary.MemoryFirstKb = memory_.front().second;
        summary.MemoryLastKb = memory_.back().second;
        for (auto& [t, kb] : memory_) summary.MemoryMaxKb = std::max(summary.MemoryMaxKb, kb);
    }
    return summary;
}

std::string SoakReport::Describe(const Summary& s) {
    std::string out;
    out += fmt::format("calls due {}, received {}, lost {}, duplicated {}, reordered {}\n", s.Due, s.Received, s.Lost,
                       s.Duplicated, s.Reordered);
    out += fmt::format("call delay p50 {:.3f} s, p90 {:.3f} s, p99 {:.3f} s, p99.9 {:.3f} s, max {:.3f} s; {:.2f}% over 1 s\n",
                       s.P50, s.P90, s.P99, s.P999, s.Max, 100 * s.OverOneSecond);
    out += fmt::format("stream updates delivered {:.1f} per second per client\n", s.StreamsPerSecond);
    out += fmt::format("disconnects {}; the longest a client went between two frames: {:.2f} s\n", s.Disconnects,
                       s.LongestFrameGap);
    for (auto& notice : s.KillNotices) {
        if (notice.Seconds < 0)
            out += fmt::format("client {} never noticed the killed client\n", notice.Client);
        else
            out += fmt::format("client {} noticed the killed client after {:.2f} s\n", notice.Client, notice.Seconds);
    }
    out += fmt::format("server memory {} kB at the start, {} kB at most, {} kB at the end\n", s.MemoryFirstKb, s.MemoryMaxKb,
                       s.MemoryLastKb);
    return out;
}
