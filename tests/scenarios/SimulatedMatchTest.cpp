#include <gtest/gtest.h>

#include <map>
#include <string>

#include "MatchSimulation.h"

// Whole matches in the simulator: the clients agree on the phases, on every
// character's final state, on who killed whom and on who won.
namespace {
using Json = nlohmann::json;

Json Play(int clients, double latencyMs, const SimScript& script, float phaseScale) {
    MatchSimulation::Options o;
    o.Clients = clients;
    o.Seed = 11;
    o.LatencyMs = latencyMs;
    o.JitterMs = latencyMs / 2;
    o.PhaseScale = phaseScale;
    o.Script = script;
    return MatchSimulation(o).Run();
}

TEST(SimulatedMatch, ThreeClientsPlayToPhaseTwelveAndAgreeWithAndWithoutLatency) {
    for (double latency : {0.0, 80.0}) {
        SCOPED_TRACE(latency);
        Json result = Play(3, latency, {}, 0.03f);
        EXPECT_TRUE(result["agreement"]["all"].get<bool>()) << result["agreement"].dump();
        for (const Json& c : result["perClient"]) {
            ASSERT_EQ(c["phases"].size(), 13u);
            EXPECT_EQ(c["phases"].back()["name"], "Zone5Transition");
            EXPECT_FALSE(c["phases"].back()["end"].is_null());
            EXPECT_EQ(c["characters"].size(), 3u);
        }
    }
}

TEST(SimulatedMatch, TheSameSeedPlaysTheSameMatch) {
    EXPECT_EQ(Play(3, 50, {}, 0.03f), Play(3, 50, {}, 0.03f));
}

// Two teams of two; client 3 arrives during phase 0, the master (client 0) leaves during the battle.
constexpr const char* FOUR_CLIENTS = R"({
  "teams": [1, 1, 2, 2],
  "events": [
    {"time": 2, "join": 3},
    {"time": 23, "target": 2, "attacker": 1, "value": -200},
    {"time": 26, "revive": 2, "by": 3},
    {"time": 28, "target": 1, "attacker": 2, "value": -200},
    {"time": 62, "target": 0, "attacker": 0, "value": -200},
    {"time": 65, "leave": 0},
    {"time": 70, "target": 3, "attacker": "zone", "value": -200}
  ]})";

TEST(SimulatedMatch, AScriptedTeamMatchEndsTheSameOnEveryRemainingClient) {
    SimScript script = SimScript::Parse("four-clients", FOUR_CLIENTS, 4);
    Json result = Play(4, 60, script, 0.2f);
    ASSERT_TRUE(result["agreement"]["all"].get<bool>()) << result["agreement"].dump();
    const Json& clients = result["perClient"];
    auto view = [](int client) { return (client + 1) * 1000 + 1; };

    // Who is knocked down, who is dead and who stands, the same everywhere (the leaver included, as it left).
    struct Expected {
        bool Live;
        bool KnockedDown;
        float Health;
    };
    std::map<int, Expected> final = {{view(0), {false, false, 0}}, {view(1), {false, true, 0}},
                                     {view(2), {true, false, 30}}, {view(3), {false, true, 0}}};
    for (int i = 1; i < 4; ++i)
        for (const Json& ch : clients[static_cast<size_t>(i)]["characters"]) {
            const Expected& e = final.at(ch["viewId"].get<int>());
            EXPECT_EQ(ch["live"].get<bool>(), e.Live) << "client " << i << " " << ch.dump();
            EXPECT_EQ(ch["knockedDown"].get<bool>(), e.KnockedDown) << "client " << i << " " << ch.dump();
            EXPECT_FLOAT_EQ(ch["health"].get<float>(), e.Health) << "client " << i;
        }
    // Who killed whom: the bleed-out goes to the knock-down attacker, the suicide to itself, the zone to -5.
    for (int i = 1; i < 4; ++i) {
        std::map<int, int> killedBy;
        for (const Json& e : clients[static_cast<size_t>(i)]["events"])
            if (e["kind"] == "death") killedBy[e["character"].get<int>()] = e["by"].get<int>();
        EXPECT_EQ(killedBy, (std::map<int, int>{{view(0), view(0)}, {view(1), view(2)}, {view(3), -5}})) << "client " << i;
    }
    // Who won and how each lost.
    EXPECT_EQ(clients[0]["left"], true);
    EXPECT_EQ(clients[0]["result"]["cause"], "suicide");
    EXPECT_EQ(clients[1]["result"]["cause"], "player");
    EXPECT_EQ(clients[1]["result"]["killer"], view(2));
    EXPECT_EQ(clients[3]["result"]["cause"], "zone");
    EXPECT_GE(clients[2]["result"]["victories"].get<int>(), 1);
    EXPECT_FALSE(clients[2]["result"]["defeat"].get<bool>());
    // The bleed-out took 30 s on its owner, from the knock-down that the scripted hit at 28 s brought.
    double knockedAt = -1, diedAt = -1;
    for (const Json& e : clients[1]["events"]) {
        if (e["character"] != view(1)) continue;
        if (e["kind"] == "knockDown") knockedAt = e["time"].get<double>();
        if (e["kind"] == "death") diedAt = e["time"].get<double>();
    }
    EXPECT_NEAR(knockedAt, 28, 0.3);
    EXPECT_NEAR(diedAt - knockedAt, 30, 0.05);
    // The master's leaving handed the clock on: the rest of the phases still came.
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(clients[static_cast<size_t>(i)]["phases"].back()["end"].is_null());
    EXPECT_TRUE(clients[1]["master"].get<bool>());
}

TEST(SimScript, RefusesBadEntriesByName) {
    struct Case {
        const char* Text;
        const char* Message;
    };
    for (Case c : {Case{R"({"events": [{"time": 1, "target": 9, "value": -1}]})", "events[0].target: client 9 is outside 0..3"},
                   Case{R"({"events": [{"time": -1, "leave": 1}]})", "events[0].time"},
                   Case{R"({"events": [{"time": 1, "target": 1, "value": "lots"}]})", "events[0].value"},
                   Case{R"({"events": [{"time": 1, "join": 0}]})", "cannot join late"},
                   Case{R"({"teams": [1, 2]})", "one team key per client"}, Case{R"({"extra": 1})", "extra"},
                   Case{R"([1, 2)", "not valid JSON"}}) {
        try {
            SimScript::Parse("script.json", c.Text, 4);
            ADD_FAILURE() << c.Text;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
}
}  // namespace
