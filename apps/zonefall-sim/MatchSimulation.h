#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SimScript.h"
#include "scenes/MatchSettings.h"

// Headless matches: N clients on the in-process room service in one room,
// stepped in turn on one thread (the same seed gives the same run), each
// loading the battle-royale scene and spawning its character. The clock runs
// to the end of phase 12 while the zone hurts whoever stands outside it; the summary says, per client, the phases it saw,
// the victory or defeat it raised, every character it knows and its item
// map (every scene and run-time item: kind, count, container and slot, or
// loose or hidden), the zone's centre and scale at each stage and where
// each character stands and faces; the agreement section compares them.
// After the clock's end the match runs on until the zone has left one team
// or none, or for a bounded time.
class MatchSimulation {
public:
    struct Options {
        int Clients = 3;
        uint64_t Seed = 1;
        double LatencyMs = 0;
        double JitterMs = 0;
        float PhaseScale = 1;
        SimScript Script;
        // In place of data/match.json (the phases are still scaled).
        std::optional<MatchSettings> Settings;
        // Lines on stderr as things happen, as client 0 (or the first client still in) sees them.
        bool Narrate = false;
    };

    explicit MatchSimulation(Options options);
    ~MatchSimulation();
    MatchSimulation(const MatchSimulation&) = delete;
    MatchSimulation& operator=(const MatchSimulation&) = delete;

    // Plays the match; throws std::runtime_error when the room cannot be set up.
    nlohmann::json Run();

private:
    struct Client;
    void Connect();
    void CreateRoom();
    // Joins are answered in later frames; a refusal or no answer is part of the summary, not the end of the match.
    void StartJoin(int i);
    void PollJoins();
    void RefuseJoin(int i, const std::string& reason, const std::string& message);
    const MatchSettings& Settings() const;
    bool FreeMode() const;
    void Leave(int i);
    void Apply(const SimEvent& event);
    void ApplyItems(const SimEvent& event);
    void ApplyLocomotion(const SimEvent& event);
    // Gives each character the walking, running and jumping input its script holds this frame.
    void HoldLocomotion();
    // Notes how far each client's copy of every character is from where its owner has it.
    void TrackFollowing();
    void StepAll();
    bool MatchOver();
    int CharacterOf(int i);
    void Narrate(int client, const std::string& text, bool ownResult = false);
    nlohmann::json Summary(int i);
    // The current client's copies of the characters: position, heading, pitch and movement status.
    static nlohmann::json Positions();
    static bool PositionsAgree(const nlohmann::json& a, const nlohmann::json& b);
    nlohmann::json Agreement(const std::vector<nlohmann::json>& summaries) const;

    Options options_;
    struct Hub;
    std::unique_ptr<Hub> hub_;
    std::vector<std::unique_ptr<Client>> clients_;
    double now_ = 0;
    double worstFollowGap_ = 0;
    // When every client's clock had ended, -1 before.
    double clockEndedAt_ = -1;
    // When every client first saw one team or none left, -1 before.
    double decidedAt_ = -1;
};
