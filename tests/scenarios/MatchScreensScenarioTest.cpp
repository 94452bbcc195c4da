/*
 * Drives several clients through one match and, after a step that matters, compares what each of
 * them shows with an expected ScreenReadout. Steps come in as button clicks, direct calls on a
 * client's own character, health changes or raised seat events, and ScreensOf reads the outcome in
 * that client's context. SpawnLog covers what a check between steps would miss: the screens at the
 * very moment of a spawn. The steps inside a test build on each other, so an expected list
 * describes the state left by all steps before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/Character.h"
#include "character/items/CharacterInventorySystem.h"
#include "hud/GameUISystem.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/UIButton.h"
#include "support/MatchHarness.h"
#include "support/ScreenReadout.h"

// The match screens of several clients: each follows its own player's
// spawn, inventory, map and end of the match, and no one else's.
namespace {
using Names = ScreenReadout::Names;

// Expected until the client's own character spawns; other players' spawns must leave it as it is.
const ScreenReadout LOADING{{"UILayerLoading", "UIMenuMenu"}, {}};
const ScreenReadout PLAYING{{"UILayerMain", "UILayerCharacter", "UIMenuMenu"}, {"Character"}};
// Victory and defeat share this readout, and close buttons clicked afterwards must not change it.
const ScreenReadout END{{"UILayerEndGame", "UIMenuMenu"}, {}};

// The readout is taken while client i is the current one and copied out, because Current() reads
// whichever client is current.
ScreenReadout ScreensOf(ClientCluster& cluster, int i) {
    ScreenReadout r;
    cluster.With(i, [&] { r = ScreenReadout::Current(); });
    return r;
}

// Entry i belongs to client i, so the list must not be longer than the cluster. The checks are
// EXPECTs: one wrong client does not hide the others, and the trace names the step.
void ExpectScreens(ClientCluster& cluster, const std::vector<ScreenReadout>& expected, const char* when) {
    SCOPED_TRACE(when);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ScreensOf(cluster, static_cast<int>(i)), expected[i]) << "client " << i;
}

// Finds the button by name anywhere under the game canvas. A missing button fails the test but
// returns from the lambda only, so the caller's next steps still run.
void ClickAs(ClientCluster& cluster, int i, const std::string& button) {
    cluster.With(i, [&] {
        Transform* found = GameUISystem::Instance->Get()->GameUICanvas->GetTransform().FindDeep(button);
        ASSERT_NE(found, nullptr) << button;
        found->Owner().Get<UIButton>()->Click();
    });
}

// Every character spawn a client sees, with its screens just after the screen rules took it.
struct SpawnLog {
    struct Entry {
        bool Own;
        ScreenReadout Screens;
    };
    std::vector<Entry> Entries;
    // The handler keeps a pointer to this log, so the log must stay where it is while its client
    // still runs.
    Subscription Listening;

    // Starts once client i has its screens, so this listener runs after theirs.
    void Start(MatchHarness& match, int i) {
        // A failure here returns from Start, not from the test; Entries then stays empty and
        // ExpectCoverUntilOwnSpawn reports the own spawn as missing.
        ASSERT_TRUE(match.RunUntil([&] {
            bool ready = false;
            match.With(i, [&] { ready = GameUISystem::Instance->Get() != nullptr; });
            return ready;
        }));
        match.With(i, [&] {
            Listening = Character::EventSpawn->Subscribe([this](Character* c) {
                Entries.push_back({c->IsLocalPlayer, ScreenReadout::Current()});
            });
        });
    }
    // The cover until the own spawn, play from it on; returns how many other spawns came first.
    size_t ExpectCoverUntilOwnSpawn(const ScreenReadout& before, const ScreenReadout& after) const {
        // With entries other, other, own, the loop stops at own = 2: entries 0 and 1 are held
        // against `before`, entry 2 and later ones against `after`. Without an own spawn, own
        // reaches Entries.size(), the check below fails and the last loop does nothing.
        size_t own = 0;
        while (own < Entries.size() && !Entries[own].Own) {
            EXPECT_EQ(Entries[own].Screens, before) << "another player's spawn " << own;
            ++own;
        }
        EXPECT_LT(own, Entries.size()) << "the own spawn was seen";
        for (size_t k = own; k < Entries.size(); ++k) EXPECT_EQ(Entries[k].Screens, after) << "spawn " << k;
        return own;
    }
};

TEST(MatchScreens, EachClientFollowsItsOwnSpawnInventoryMapAndEnd) {
    MatchHarness::Options o;
    o.Clients = 3;
    o.Late = {2};
    o.Latency = 0.03;
    MatchHarness match(o);
    ASSERT_TRUE(match.Ok());

    SpawnLog early;
    // Listening has to begin before WaitForCharacters, which runs the cluster until the spawns are
    // over. The 0.2 s between scene start and character creation leaves room for it.
    early.Start(match, 1);
    ASSERT_TRUE(match.WaitForCharacters());
    early.ExpectCoverUntilOwnSpawn(LOADING, PLAYING);
    ExpectScreens(match, {PLAYING, PLAYING, {}}, "after their own spawns; client 2 is not in the match");

    // Client 0 opens its inventory, client 1 its map; then client 2 comes in.
    match.With(0, [&] { MatchHarness::Find<Character>(match.CharacterOf(0))->InventorySystem->OpenCharacterInventory(); });
    ClickAs(match, 1, "MapButton");
    const ScreenReadout inventory{{"UILayerInventory", "UIMenuMenu"}, {"Character", "Inventory"}};
    const ScreenReadout map{{"UILayerMap", "UIMenuMenu"}, {"Character", "Map"}};
    ASSERT_TRUE(match.JoinLate(2));
    SpawnLog late;
    late.Start(match, 2);
    ASSERT_TRUE(match.WaitForCharacters());
    EXPECT_EQ(late.ExpectCoverUntilOwnSpawn(LOADING, PLAYING), 2u) << "the characters already in the match come first";
    ExpectScreens(match, {inventory, map, PLAYING}, "after client 2's spawn");
    // Visible() is narrower than Current(): the inventory readout also lists UIMenuMenu, which
    // must not count as visible here.
    match.With(0, [&] {
        EXPECT_EQ(ScreenReadout::Visible(), (Names{"UILayerInventory"})) << "the canvas is on, the menu off";
    });

    ASSERT_TRUE(match.RunToPhase(BRPhaseType::Zone1Stay));
    // Two players are left after this, so the match goes on and client 1 alone gets the end
    // screen.
    match.ChangeHealth(1, match.CharacterOf(1), -500, match.CharacterOf(0));
    match.Run(0.5);
    ExpectScreens(match, {inventory, END, PLAYING}, "client 1's defeat");

    ClickAs(match, 1, "CloseMapButton");  // a stray close under the end titles
    // This leaves client 0 as the last player, so one health change brings the end screen to both
    // remaining clients.
    match.ChangeHealth(2, match.CharacterOf(2), -500, match.CharacterOf(0));
    match.Run(0.5);
    ExpectScreens(match, {END, END, END}, "client 0's victory, client 2's defeat");
    ClickAs(match, 0, "CloseInventoryButton");
    ExpectScreens(match, {END, END, END}, "stray closes after the end titles");
}

}  // namespace

namespace {
TEST(MatchScreens, ACarSeatSwapsTheLayersOfItsOwnPlayerOnlyWhateverTheSeat) {
    MatchHarness::Options o;
    o.Clients = 2;
    MatchHarness match(o);
    ASSERT_TRUE(match.Ok() && match.WaitForCharacters());
    const ScreenReadout car{{"UILayerMain", "UILayerVehicle", "UIMenuMenu"}, {"Vehicle"}};
    // Every client raises a seat change for every copy, as the character's remote calls do.
    struct Step {
        const char* Name;
        int Whose;
        bool Enter;
        int Seat;
        std::vector<ScreenReadout> Expected;
    };
    // Expected lists client 0 first and is cumulative: after the second step both characters are
    // seated, so both clients show the vehicle layers.
    const Step steps[] = {
        {"client 1's character takes a passenger seat", 1, true, 2, {PLAYING, car}},
        {"client 0's character takes the driver's seat", 0, true, 0, {car, car}},
        {"client 1's character gets out", 1, false, 2, {car, PLAYING}},
        {"client 0's character gets out", 0, false, 0, {PLAYING, PLAYING}},
    };
    for (const Step& step : steps) {
        int id = match.CharacterOf(step.Whose);
        // Each client hears the event for its own character and for the other's copy, so a rule
        // that ignored whose character it is would switch both clients' layers.
        match.ForEachCopy(id, [&](int, Character& c) {
            auto& list = step.Enter ? Character::EventEnterVehicle : Character::EventLeaveVehicle;
            list->Raise(&c, nullptr, step.Seat);
        });
        ExpectScreens(match, step.Expected, step.Name);
    }
}
}  // namespace
