#pragma once

#include <string>
#include <string_view>
#include <vector>

// A scripted match: which clients form teams, who joins late or leaves, and
// timed health changes and revives, so that knock-downs, revives, bleed-outs
// and deaths can be driven before combat exists. Times are seconds of game
// time from the start of the simulation; clients are named by their index.
//
//   {"teams": [1, 1, 2, 2],
//    "events": [{"time": 2, "join": 3},
//               {"time": 30, "target": 2, "attacker": 1, "value": -200},
//               {"time": 35, "revive": 2, "by": 3},
//               {"time": 60, "target": 3, "attacker": "zone", "value": -200},
//               {"time": 70, "leave": 0},
//               {"time": 40, "pickUp": [1, 2], "kind": 18},
//               {"time": 41, "drop": 1, "slot": 16},
//               {"time": 42, "swap": 1, "slot": 0, "with": 16},
//               {"time": 43, "select": 1, "slot": 16},
//               {"time": 44, "walk": 1, "x": 0, "y": 1, "for": 3},
//               {"time": 48, "run": 1, "for": 2},
//               {"time": 49, "jump": 1},
//               {"time": 51, "turn": 1, "yaw": 90, "pitch": -10}]}
// A pick-up makes each named client's character reach, in the same frame,
// for the lowest-numbered loose item of the kind that the first one sees.
// Walking (x right, y forward, relative to where the body faces) and running
// hold the keys a desktop player would (W, S, D, A by the direction's signs;
// shift for running) for "for" seconds; a jump holds space for "for" seconds
// (0.1 by default); a turn sets the body's heading and the spine's pitch
// (degrees, positive tilts down) at once.
struct SimEvent {
    enum class Kind { Health, Revive, Join, Leave, PickUp, Drop, Swap, Select, Walk, Run, Jump, Turn };
    static constexpr int ZONE = -5;
    static constexpr int NOBODY = -1;

    double Time = 0;
    Kind What = Kind::Health;
    // The client whose character is hurt or revived, or who joins or leaves.
    int Target = 0;
    // Health: the attacking client, ZONE or NOBODY. Revive: the reviving client.
    int Attacker = NOBODY;
    // The client that applies the change; -1: the attacker's, else the target's.
    int By = -1;
    float Value = 0;
    // Items: the clients reaching for one item, the item kind, the slots.
    std::vector<int> Clients;
    int ItemKind = 0;
    int Slot = 0;
    int OtherSlot = 0;
    // Locomotion: the walking direction, how long the input is held, the heading and pitch of a turn.
    float X = 0;
    float Y = 1;
    double Duration = 0;
    float Yaw = 0;
    float Pitch = 0;
};

struct SimScript {
    // Team key per client (same key, same team); empty: every player on its own.
    std::vector<int> Teams;
    std::vector<SimEvent> Events;  // in time order

    bool JoinsLate(int client) const;
    double LastEventTime() const;

    // Throws std::runtime_error with a message naming the file and the entry.
    static SimScript Parse(std::string_view name, std::string_view text, int clients);
    static SimScript Load(const std::string& path, int clients);
};
