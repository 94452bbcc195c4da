#pragma once

#include <map>
#include <string>
#include <vector>

// What a soak run saw, put together from the lines its client processes
// print (times are seconds on the machine's steady clock, shared by every
// process):
//   J <t> <actor>               joined the room as this actor
//   D <t> <reason>              lost or closed its connection
//   L <t> <actor>               saw this actor leave the room
//   S <t> <seq>                 sent call number seq to the others
//   C <t> <client> <seq> <sent> received call seq of that client, sent at <sent>
//   U <t> <count> <gap>         stream updates received since its last U line, and
//                               the longest time between two of its frames in that while
// A call is due at a client when it was sent while that client was in the
// room; calls sent shortly before a kill are due neither from nor at the
// killed client, which may not have got them out or in.
class SoakReport {
public:
    // Seconds before a kill whose calls the killed client may not have got out or in.
    static constexpr double KILL_MARGIN = 3.0;

    // One line of client `client`; false when it is not one of the lines above.
    bool Add(int client, const std::string& line);
    void Killed(int client, double at);
    void Memory(double at, long kilobytes);

    struct Notice {
        int Client = 0;
        double Seconds = -1;  // -1: never noticed
    };
    struct Summary {
        long Due = 0, Received = 0, Lost = 0, Duplicated = 0, Reordered = 0;
        double P50 = 0, P90 = 0, P99 = 0, P999 = 0, Max = 0;  // call delay, seconds
        double OverOneSecond = 0;                            // share of calls more than 1 s late
        double StreamsPerSecond = 0;                         // per receiving client
        int Disconnects = 0;
        double LongestFrameGap = 0;  // seconds; a client that stalls this long looks gone to the server
        std::vector<Notice> KillNotices;
        long MemoryFirstKb = 0, MemoryMaxKb = 0, MemoryLastKb = 0;
    };
    // Everything up to `end`.
    Summary Summarise(double end) const;
    static std::string Describe(const Summary& summary);

private:
    struct Call {
        int Sequence;
        double At;
    };
    struct Received {
        int Sequence;
        double At;
        double SentAt;
    };
    struct Client {
        std::vector<std::pair<double, double>> InRoom;  // [joined, left); left < 0 while still in
        std::vector<int> Actors;
        std::vector<Call> Sent;
        std::map<int, std::vector<Received>> From;  // by sender
        std::vector<std::pair<double, int>> Left;    // (time, actor) of others leaving
        long Streams = 0;
        double LongestFrameGap = 0;
        int Disconnects = 0;
        double KilledAt = -1;
    };
    std::map<int, Client> clients_;
    std::vector<std::pair<double, long>> memory_;
};
