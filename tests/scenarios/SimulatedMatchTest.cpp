#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <regex>
#include <sstream>
#include <string>

#include "MatchSimulation.h"
#include "platform/engine/DataFile.h"
#include "platform/engine/Math.h"
#include "scenes/BattleRoyalScene.h"
#include "support/ChildProcess.h"
#include "support/TestClient.h"

// Whole matches in the simulator: the clients agree on the phases, on every
// character's final state, on who killed whom and on who won.
namespace {
using Json = nlohmann::json;

Json Play(int clients, double latencyMs, const SimScript& script, float phaseScale, double jitterMs = -1,
          std::optional<MatchSettings> settings = std::nullopt) {
    MatchSimulation::Options o;
    o.Settings = std::move(settings);
    o.Clients = clients;
    o.Seed = 11;
    o.LatencyMs = latencyMs;
    o.JitterMs = jitterMs >= 0 ? jitterMs : latencyMs / 2;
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

// No scripted damage at all: the zone closes in its five stages the same on every client and kills
// whoever stands outside it; a team left standing wins on its clients.
TEST(SimulatedMatch, WithoutScriptedDamageTheZoneEndsTheMatchTheSameEverywhere) {
    SimScript teams = SimScript::Parse("teams", R"({"teams": [1, 1, 2, 3]})", 4);
    Json result = Play(4, 60, teams, 0.2f);
    ASSERT_TRUE(result["agreement"]["all"].get<bool>()) << result["agreement"].dump();
    const ZoneSetting& zone = BattleRoyalScene::DefaultSettings().Zone;
    std::vector<float> scales = {zone.Start.Scale};
    for (const ZoneCircleSetting& stage : zone.Stages) scales.push_back(stage.Scale);
    std::set<int> liveTeams;
    int deaths = 0;
    for (const Json& c : result["perClient"]) {
        ASSERT_EQ(c["zone"].size(), 6u) << "the zone at the battle start and after each of five transitions";
        for (size_t k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(c["zone"][k]["scale"].get<float>(), scales[k]) << "stage " << k;
        EXPECT_FLOAT_EQ(c["zone"][5]["centre"][0].get<float>(), zone.Stages.back().X);
        EXPECT_FLOAT_EQ(c["zone"][5]["centre"][2].get<float>(), zone.Stages.back().Z);
        for (const Json& e : c["events"])
            if (e["kind"] == "death") {
                EXPECT_EQ(e["by"], -5) << "only the zone kills";
            }
        if (c["client"] != 0) continue;
        for (const Json& ch : c["characters"]) {
            if (ch["live"].get<bool>())
                liveTeams.insert(ch["team"].get<int>());
            else
                ++deaths;
        }
    }
    EXPECT_GT(deaths, 0) << "nobody moves, so the zone catches somebody";
    EXPECT_LE(liveTeams.size(), 1u) << "the match runs until the zone has left one team at most";
    // The last team standing wins on its clients (and may fall to the zone later); everybody else loses to it.
    std::set<int> winners;
    for (const Json& c : result["perClient"]) {
        int own = -1;
        for (const Json& ch : c["characters"])
            if (ch["viewId"] == c["localCharacter"]) own = ch["team"].get<int>();
        bool standing = liveTeams.count(own) > 0;
        if (c["result"]["victories"].get<int>() > 0) winners.insert(own);
        if (standing) {
            EXPECT_GT(c["result"]["victories"].get<int>(), 0) << "client " << c["client"];
        } else {
            EXPECT_TRUE(c["result"]["defeat"].get<bool>()) << "client " << c["client"];
            EXPECT_EQ(c["result"]["cause"], "zone") << "client " << c["client"];
        }
    }
    EXPECT_EQ(winners.size(), 1u) << "one team was the last standing";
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
    // The script decides every death here: the zone stays over the whole map.
    MatchSettings openZone = BattleRoyalScene::DefaultSettings();
    openZone.Zone.Stages.clear();
    Json result = Play(4, 60, script, 0.2f, -1, openZone);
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
    // The bleed-out took 30 s on its owner, from the knock-down that the hit caused when it arrived.
    double knockedAt = -1, diedAt = -1;
    for (const Json& e : clients[1]["events"])
        if (e["character"] == view(1)) {
            if (e["kind"] == "knockDown") knockedAt = e["time"].get<double>();
            if (e["kind"] == "death") diedAt = e["time"].get<double>();
        }
    EXPECT_NEAR(knockedAt, 28, 2 * (0.06 + 0.03) + 0.05);
    EXPECT_NEAR(diedAt - knockedAt, 30, 0.05);
    // The master's leaving handed the clock on: the rest of the phases still came.
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(clients[static_cast<size_t>(i)]["phases"].back()["end"].is_null());
    EXPECT_TRUE(clients[1]["master"].get<bool>());
}

// Three players walk, run, jump and turn at 100 ms of latency with jitter: every client ends with
// each character where its owner left it, heading the way its owner turned it, standing still.
TEST(SimulatedMatch, CharactersWalkRunJumpAndTurnAndEndTheSameOnEveryClient) {
    SimScript script = SimScript::Load(std::string(ZF_SIM_SCRIPTS) + "/movement.json", 3);
    Json result = Play(3, 100, script, 0.2f, 40);
    ASSERT_TRUE(result["agreement"]["all"].get<bool>()) << result["agreement"].dump();
    auto view = [](int client) { return (client + 1) * 1000 + 1; };
    std::map<int, float> headings = {{view(0), 90}, {view(1), 270}, {view(2), 300}};
    for (const Json& c : result["perClient"]) {
        ASSERT_EQ(c["positions"].size(), 3u) << "client " << c["client"];
        for (const Json& p : c["positions"]) {
            float heading = headings.at(p["viewId"].get<int>());
            EXPECT_NEAR(Math::DeltaAngle(p["heading"].get<float>(), heading), 0, 1) << "client " << c["client"] << " " << p.dump();
            EXPECT_EQ(p["status"], "idle");
        }
    }
}

// Joins are sent together and answered in later frames: sixteen players who start together all
// make it into the waiting phase, however short the accepted phase scale makes it, and their
// clocks agree although they answered each other's arrival.
TEST(SimulatedMatch, SixteenClientsJoinTogetherInTheWaitingPhaseAndAgree) {
    Json result = Play(16, 200, {}, 0.05f, 50);
    EXPECT_TRUE(result["refusedJoins"].empty()) << result["refusedJoins"].dump();
    for (const Json& c : result["perClient"]) EXPECT_TRUE(c["joined"].get<bool>()) << "client " << c["client"];
    EXPECT_TRUE(result["agreement"]["all"].get<bool>()) << result["agreement"].dump();
    EXPECT_EQ(result["agreement"]["comparedClients"], 16);
}

// A join after the room closed is part of the summary with the server's reason; the others play on.
TEST(SimulatedMatch, AJoinAfterTheRoomClosedIsReportedAndTheMatchGoesOn) {
    SimScript script = SimScript::Parse("late", R"({"events": [{"time": 8, "join": 2}]})", 3);
    Json result = Play(3, 100, script, 0.05f);
    ASSERT_EQ(result["refusedJoins"].size(), 1u) << result.dump();
    const Json& refused = result["refusedJoins"][0];
    EXPECT_EQ(refused["client"], 2);
    EXPECT_EQ(refused["reason"], "RoomClosed");
    EXPECT_FALSE(refused["message"].get<std::string>().empty());
    EXPECT_GE(refused["time"].get<double>(), 8.0);
    EXPECT_FALSE(result["perClient"][2]["joined"].get<bool>());
    EXPECT_EQ(result["perClient"][2]["joinRefused"]["reason"], "RoomClosed");
    EXPECT_TRUE(result["agreement"]["all"].get<bool>()) << result["agreement"].dump();
    EXPECT_EQ(result["agreement"]["comparedClients"], 2);
    for (int i : {0, 1}) EXPECT_EQ(result["perClient"][i]["phases"].size(), 13u) << "client " << i;
}

TEST(SimulatedMatch, RefusesAPhaseScaleThatLeavesNoTimeToJoin) {
    MatchSimulation::Options o;
    o.PhaseScale = 0.001f;
    o.JitterMs = 50;
    try {
        MatchSimulation simulation(o);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("use a phase scale of at least"), std::string::npos) << error.what();
    }
}

// zonefall-sim as a program: a free match (no phases) agrees; a negative seed is refused.
TEST(SimulatorProgram, AFreeMatchAgreesWithoutPhasesAndANegativeSeedIsRefused) {
    TempFolder data("zonefall-sim-data");
    std::filesystem::copy(DataFile::Root(), data.Path(), std::filesystem::copy_options::recursive);
    std::stringstream match;
    match << std::ifstream(data.Path() / "match.json").rdbuf();
    std::string text = std::regex_replace(match.str(), std::regex(R"("mode": "BattleRoyal")"), R"("mode": "Free")");
    ASSERT_NE(text, match.str());
    std::ofstream(data.Path() / "match.json") << text;
    const std::string script = (data.Path() / "script.json").string();
    std::ofstream(script) << R"({"teams": [1, 2], "events": [{"time": 2, "target": 1, "attacker": 0, "value": -500}]})";

    ChildProcess sim = SpawnProcess({ZF_SIM_BINARY, "--clients", "2", "--data", data.Path().string(), "--script", script, "--quiet"});
    ProcessReaper reaper{sim.Pid};
    std::string out = ReadAll(sim.Output);
    ASSERT_EQ(WaitProcess(sim.Pid, 120), 0) << out;
    Json result = Json::parse(out);
    EXPECT_EQ(result["mode"], "Free");
    EXPECT_TRUE(result["agreement"]["all"].get<bool>()) << result["agreement"].dump();
    for (const Json& c : result["perClient"]) {
        EXPECT_TRUE(c["phases"].empty()) << "client " << c["client"];
        EXPECT_EQ(c["result"]["victories"], 0) << "no victory in a free match";
    }

    for (const char* seed : {"-1", "-9000000000"}) {
        ChildProcess refused = SpawnProcess({ZF_SIM_BINARY, "--seed", seed});
        ProcessReaper refusedReaper{refused.Pid};
        std::string printed = ReadAll(refused.Output);
        EXPECT_NE(WaitProcess(refused.Pid, 30), 0) << seed;
        EXPECT_TRUE(printed.empty()) << "no match was played for seed " << seed;
    }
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
                   Case{R"({"events": [{"time": 1, "walk": 1}]})", "a walk needs \"for\""},
                   Case{R"({"events": [{"time": 1, "walk": 1, "x": 2, "for": 1}]})", "events[0].x: 2 is outside -1..1"},
                   Case{R"({"events": [{"time": 1, "run": 7, "for": 1}]})", "events[0].run: client 7 is outside 0..3"},
                   Case{R"({"events": [{"time": 1, "jump": 1, "for": -1}]})", "events[0].for"},
                   Case{R"({"events": [{"time": 1, "turn": 1}]})", "a turn needs \"yaw\""},
                   Case{R"({"events": [{"time": 1, "turn": 1, "yaw": 10, "pitch": 95}]})", "events[0].pitch"},
                   Case{R"([1, 2)", "line 1, column 6: is not valid JSON"},
                   Case{"{\"teams\": [1, 1, 2, 2],\n  \"events\": [\n    {\"time\": 2, \"join\": 1,}\n  ]}",
                        "line 3, column 27: is not valid JSON"}}) {
        try {
            SimScript::Parse("script.json", c.Text, 4);
            ADD_FAILURE() << c.Text;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
    }
}
}  // namespace
