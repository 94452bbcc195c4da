#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "character/ZoneDamageViewId.h"
#include "match/BattleRoyalGameManager.h"
#include "match/GameCharacterManager.h"
#include "platform/engine/Time.h"
#include "support/MatchHarness.h"

// Races between clients over one character: changes that cross on the wire,
// an owner that leaves at the end of its bleed-out, a revive that lands as
// the bleed-out ends. Each runs for seeds 1 to 20 at 0, 100 and 200 ms of
// latency with 50 ms of jitter, and every client must end equal to the owner.
namespace {
using DamageType = Character::DamageType;

constexpr double JITTER = 0.05;
constexpr int SEEDS = 20;
constexpr double BLEED_OUT = 30;

// What one client's callback lists reported about one character.
struct Seen {
    std::vector<std::pair<int, float>> Changes;  // (attacker, applied change)
    std::vector<int> KnockDowns, Deaths, Revives;
    double KnockTime = -1, DeathTime = -1;
    int Victories = 0;
};

class Race {
public:
    // By default client 0 (the master) and client 3 are one team, clients 1 and 2 the other.
    Race(int clients, uint64_t seed, double latency, double jitter = JITTER, std::vector<int> teams = {2, 1, 1, 2}) {
        MatchHarness::Options o;
        o.Clients = clients;
        o.Teams = std::move(teams);
        o.Teams.resize(static_cast<size_t>(clients));
        o.Seed = seed;
        o.Latency = latency;
        o.Jitter = jitter;
        match_ = std::make_unique<MatchHarness>(o);
        ok_ = match_->StartBattle();
        seen_.resize(static_cast<size_t>(clients));
        subscriptions_.resize(static_cast<size_t>(clients));
        for (int i = 0; i < clients && ok_; ++i)
            match_->Cluster().With(i, [&] {
                Seen& s = seen_[static_cast<size_t>(i)];
                auto& subs = subscriptions_[static_cast<size_t>(i)];
                auto mine = [this](Character* c) { return c->ViewId() == watched_; };
                subs.push_back(Character::EventChangeHealth->Subscribe([&s, mine](Character* c, int by, float applied, DamageType) {
                    if (mine(c)) s.Changes.emplace_back(by, applied);
                }));
                subs.push_back(Character::EventKnockDown->Subscribe([&s, mine](Character* c, int by, DamageType) {
                    if (!mine(c)) return;
                    s.KnockDowns.push_back(by);
                    s.KnockTime = Time::GameTime();
                }));
                subs.push_back(Character::EventDie->Subscribe([&s, mine](Character* c, int by, DamageType) {
                    if (!mine(c)) return;
                    s.Deaths.push_back(by);
                    s.DeathTime = Time::GameTime();
                }));
                subs.push_back(Character::EventCatchUp->Subscribe([&s, mine](Character* c, int by) {
                    if (mine(c)) s.Revives.push_back(by);
                }));
                subs.push_back(BattleRoyalGameManager::EventLocalPlayerVictory->Subscribe([&s] { ++s.Victories; }));
            });
    }

    bool Ok() const { return ok_; }
    MatchHarness& M() { return *match_; }
    int Char(int client) { return match_->CharacterOf(client); }
    Seen& Of(int client) { return seen_[static_cast<size_t>(client)]; }
    // The character whose callbacks are recorded; forgets what was recorded before.
    void Watch(int viewId) {
        watched_ = viewId;
        for (Seen& s : seen_) s = Seen{};
    }

    struct State {
        float Health = 0;
        bool Live = false;
        bool KnockedDown = false;
        bool operator==(const State&) const = default;
    };
    State StateOn(int client, int viewId) {
        State s;
        M().Cluster().With(client, [&] {
            Character* c = MatchHarness::Find<Character>(viewId);
            if (c) s = {c->HealthCurrent, c->IsLive, c->IsKnockedDown};
        });
        return s;
    }
    // Every client still in the room holds the same state as the owner's.
    void ExpectEqualToOwner(int viewId, int owner, const std::string& when) {
        State expected = StateOn(owner, viewId);
        for (int i : M().Present()) {
            State s = StateOn(i, viewId);
            EXPECT_EQ(s, expected) << when << ": client " << i << " has health " << s.Health << ", live " << s.Live
                                   << ", knocked down " << s.KnockedDown << "; the owner (client " << owner << ") "
                                   << expected.Health << ", " << expected.Live << ", " << expected.KnockedDown;
        }
    }
    // Runs until the owner's knock-down reached every client in the room.
    bool WaitForKnockDown() {
        return M().Cluster().RunUntil([&] {
            for (int i : M().Present())
                if (Of(i).KnockDowns.empty()) return false;
            return true;
        });
    }
    double Now() {
        double now = 0;
        M().Cluster().With(0, [&] { now = Time::GameTime(); });
        return now;
    }

private:
    std::unique_ptr<MatchHarness> match_;
    std::vector<Seen> seen_;
    std::vector<std::vector<Subscription>> subscriptions_;
    int watched_ = 0;
    bool ok_ = false;
};

class CharacterRace : public ::testing::TestWithParam<double> {};

std::string Name(const ::testing::TestParamInfo<double>& info) {
    return std::to_string(static_cast<int>(info.param * 1000)) + "ms";
}

// Health changes sent at the same moment from several clients, in a table that plays
// on one character (client 1's; its teammate, client 2, stands): each row starts from a
// settled state, and every client must end with the owner's health and state. The
// owner's corrections raise nothing: no client reports more changes than were made.
TEST_P(CharacterRace, CrossingHealthChangesEndWithEveryClientEqualToTheOwner) {
    const double latency = GetParam();
    struct Change {
        int By;        // the client that applies it
        float Value;
        int Attacker;  // a client whose character is credited, or -1 for nobody
        double At;     // seconds after the row starts
    };
    struct Row {
        const char* Name;
        float Start;  // 0: knocked down by client 0 first
        std::vector<Change> Changes;
        std::vector<int> Revivers;  // clients that revive at the row's start
        bool KnownOutcome;
        Race::State Expected;
    };
    const std::vector<Row> rows = {
        {"the owner heals while an enemy deals as much", 100, {{1, +100, -1, 0}, {0, -100, 0, 0}}, {}, true, {50, true, false}},
        {"two attackers at once", 150, {{0, -60, 0, 0}, {3, -60, 3, 0}}, {}, true, {30, true, false}},
        {"two attackers whose hits together knock down", 50, {{0, -30, 0, 0}, {3, -30, 3, 0}}, {}, true, {0, true, true}},
        {"a teammate heals while an enemy deals a fatal hit", 40, {{2, +50, -1, 0}, {0, -60, 0, 0}}, {}, false, {}},
        {"the zone on the owner while an enemy hits", 60, {{1, -30, -1, 0}, {0, -40, 0, 0}}, {}, true, {0, true, true}},
        {"damage against a revive", 0,
         {{0, -20, 0, 0}, {3, -20, 3, 0}, {0, -20, 0, 0.1}, {3, -20, 3, 0.1}, {0, -20, 0, 0.25}, {3, -20, 3, 0.4}},
         {2}, false, {}},
    };
    for (int seed = 1; seed <= SEEDS; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Race race(4, static_cast<uint64_t>(seed), latency);
        ASSERT_TRUE(race.Ok());
        const int target = race.Char(1);
        auto attacker = [&](int client) { return client < 0 ? 0 : race.Char(client); };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.Name);
            // Settle the row's start: revived if down, then the owner sets the health.
            if (race.StateOn(1, target).KnockedDown) {
                race.M().Cluster().With(2, [&] { MatchHarness::Find<Character>(target)->CatchUp(race.Char(2)); });
                race.M().Cluster().Run(4 * (latency + JITTER) + 0.2);
            }
            if (row.Start > 0) {
                race.M().Cluster().With(1, [&] {
                    Character* c = MatchHarness::Find<Character>(target);
                    c->ChangeHealth(row.Start - c->HealthCurrent, 0, DamageType::Medical);
                });
            } else {
                race.Watch(target);
                race.M().ChangeHealth(0, target, -500, race.Char(0));
                ASSERT_TRUE(race.WaitForKnockDown());
            }
            race.M().Cluster().Run(2 * (latency + JITTER) + 0.2);
            race.ExpectEqualToOwner(target, 1, "at the row's start");

            race.Watch(target);
            double start = race.Now();
            for (int reviver : row.Revivers)
                race.M().Cluster().With(reviver, [&] { MatchHarness::Find<Character>(target)->CatchUp(race.Char(reviver)); });
            std::vector<bool> done(row.Changes.size(), false);
            race.M().Cluster().RunUntil([&] {
                bool all = true;
                for (size_t k = 0; k < row.Changes.size(); ++k) {
                    const Change& c = row.Changes[k];
                    if (!done[k] && race.Now() - start >= c.At - 1e-9) {
                        DamageType type = c.Value > 0 ? DamageType::Medical : DamageType::Weapon;
                        race.M().ChangeHealth(c.By, target, c.Value, attacker(c.Attacker), type);
                        done[k] = true;
                    }
                    all = all && done[k];
                }
                return all;
            });
            race.M().Cluster().Run(4 * (latency + JITTER) + 0.3);

            race.ExpectEqualToOwner(target, 1, row.Name);
            if (row.KnownOutcome) {
                EXPECT_EQ(race.StateOn(1, target), row.Expected) << "the owner";
            }
            for (int i = 0; i < race.M().Size(); ++i) {
                const Seen& s = race.Of(i);
                EXPECT_LE(s.Changes.size(), row.Changes.size()) << "client " << i << " reported a correction as a change";
                for (auto [by, applied] : s.Changes) {
                    bool real = std::any_of(row.Changes.begin(), row.Changes.end(),
                                            [&](const Change& c) { return attacker(c.Attacker) == by; });
                    EXPECT_TRUE(real) << "client " << i << " reported a change of " << applied << " by " << by;
                }
                EXPECT_TRUE(s.Deaths.empty()) << "client " << i;
            }
        }
    }
}

// The owner of a knocked-down character leaves in the last half second of its
// bleed-out (and once well before it): the master takes the character over and
// carries the bleed-out on to the old owner's end, or decides the death at once.
// Every client sees one death credited to the knock-down's attacker, the
// registry lists the character dead, and the other team wins when the last
// member of the leaver's team falls.
TEST_P(CharacterRace, ALeaversBleedOutEndsInOneDeathCreditedToTheKnockDownAttacker) {
    const double latency = GetParam();
    const std::vector<double> beforeTheEnd = {0.5, 0.35, 0.2, 0.1, 0.02, -0.1, 10};
    for (int seed = 1; seed <= SEEDS; ++seed) {
        double early = beforeTheEnd[static_cast<size_t>(seed) % beforeTheEnd.size()];
        SCOPED_TRACE("seed " + std::to_string(seed) + ", leaving " + std::to_string(early) + " s before the end");
        Race race(3, static_cast<uint64_t>(seed), latency);
        ASSERT_TRUE(race.Ok());
        const int leaver = race.Char(1), enemy = race.Char(0);
        race.Watch(leaver);
        race.M().ChangeHealth(0, leaver, -500, enemy);
        ASSERT_TRUE(race.WaitForKnockDown());
        // The owner's bleed-out ends 30 s after it decided the knock-down (game times agree between the clients).
        const double end = race.Of(1).KnockTime + BLEED_OUT;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(race.Of(i).KnockDowns, std::vector<int>{enemy}) << "client " << i;

        ASSERT_TRUE(race.M().Cluster().RunUntil([&] { return race.Now() >= end - early; }, 40));
        race.M().Cluster().With(1, [] { RoomClient::LeaveRoom(); });
        const double leftAt = race.Now();
        race.M().Cluster().Run(std::max(0.0, end - leftAt) + 4 * (latency + JITTER) + 0.5);

        for (int i : {0, 2}) {
            const Seen& s = race.Of(i);
            EXPECT_EQ(s.Deaths, std::vector<int>{enemy}) << "client " << i;
            EXPECT_TRUE(s.Revives.empty()) << "client " << i;
            race.M().Cluster().With(i, [&] {
                Character* c = MatchHarness::Find<Character>(leaver);
                ASSERT_NE(c, nullptr);
                EXPECT_FALSE(c->IsLive) << "client " << i;
                GameCharacterManager* registry = GameCharacterManager::Instance->Get();
                auto dead = std::find_if(registry->SceneDeadPlayersCharacters.begin(), registry->SceneDeadPlayersCharacters.end(),
                                         [&](const Ref<Character>& r) { return r.Get() == c; });
                EXPECT_NE(dead, registry->SceneDeadPlayersCharacters.end()) << "client " << i << ": not listed dead";
            });
            // Not before the old owner's own end: the bleed-out carried on instead of starting again or ending early.
            EXPECT_GE(s.DeathTime, end - 0.1) << "client " << i;
            EXPECT_LE(s.DeathTime, std::max(end, leftAt) + 4 * (latency + JITTER) + 0.1) << "client " << i;
        }
        race.ExpectEqualToOwner(leaver, 0, "after the bleed-out");

        // The leaver's last teammate falls: the master's team is the last one alive.
        race.M().ChangeHealth(0, race.Char(2), -500, enemy);
        race.M().Cluster().Run(4 * (latency + JITTER) + 0.3);
        EXPECT_GE(race.Of(0).Victories, 1) << "the master's player wins";
        EXPECT_EQ(race.Of(2).Victories, 0);
    }
}

// A teammate's revive reaches the owner around the moment its bleed-out ends. The
// owner alone decides; every client shows its outcome: either the revive, or the
// death with the knocked-down flag kept, and then no client ever showed a revive.
TEST_P(CharacterRace, AReviveLandingAsTheBleedOutEndsHasTheOwnersOutcomeEverywhere) {
    const double latency = GetParam();
    int revived = 0, died = 0;
    for (int seed = 1; seed <= SEEDS; ++seed) {
        // From 0.2 s before to 0.18 s after the moment the revive would reach the owner as its bleed-out ends.
        double offset = -0.2 + 0.02 * (seed - 1);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", revive " + std::to_string(offset) + " s off the end");
        Race race(3, static_cast<uint64_t>(seed), latency);
        ASSERT_TRUE(race.Ok());
        const int downed = race.Char(1), reviver = race.Char(2), enemy = race.Char(0);
        race.Watch(downed);
        race.M().ChangeHealth(0, downed, -500, enemy);
        ASSERT_TRUE(race.WaitForKnockDown());
        const double end = race.Of(1).KnockTime + BLEED_OUT;
        double travel = 2 * (latency + JITTER / 2);
        ASSERT_TRUE(race.M().Cluster().RunUntil([&] { return race.Now() >= end - travel + offset; }, 40));
        race.M().Cluster().With(2, [&] { MatchHarness::Find<Character>(downed)->CatchUp(reviver); });
        race.M().Cluster().Run(4 * (latency + JITTER) + 1);

        race.ExpectEqualToOwner(downed, 1, "after the race");
        bool ownerRevived = race.StateOn(1, downed).Live;
        (ownerRevived ? revived : died)++;
        for (int i = 0; i < 3; ++i) {
            const Seen& s = race.Of(i);
            if (ownerRevived) {
                EXPECT_EQ(s.Revives, std::vector<int>{reviver}) << "client " << i;
                EXPECT_TRUE(s.Deaths.empty()) << "client " << i;
                EXPECT_EQ(race.StateOn(i, downed), (Race::State{30, true, false})) << "client " << i;
            } else {
                EXPECT_TRUE(s.Revives.empty()) << "client " << i << " showed a revive that did not happen";
                EXPECT_EQ(s.Deaths, std::vector<int>{enemy}) << "client " << i;
                EXPECT_EQ(race.StateOn(i, downed), (Race::State{0, false, true})) << "client " << i;
            }
        }
    }
    EXPECT_GT(revived, 0) << "the race was never won by the revive";
    EXPECT_GT(died, 0) << "the race was never won by the bleed-out";
}

// Client 0 brings a lone enemy to zero on its copy while that enemy's owner heals first, and in
// the same moment the third team's last player falls: client 0 must not win on its own mark.
TEST(CharacterRaceOutcome, AZeroHealthMarkThatTheOwnerLiftsRaisesNoVictory) {
    const double latency = 0.1;  // one hop between clients: 0.2 s
    Race race(3, 1, latency, 0, {1, 2, 3});
    ASSERT_TRUE(race.Ok());
    const int enemy = race.Char(1), third = race.Char(2);
    race.M().ChangeHealth(1, enemy, -50, 0);
    race.M().Cluster().Run(0.5);
    race.Watch(enemy);
    race.M().ChangeHealth(0, enemy, -100, race.Char(0));
    race.M().ChangeHealth(2, third, -500, ZoneDamageViewId, DamageType::BattleZone);
    race.M().Cluster().With(0, [&] { EXPECT_FALSE(MatchHarness::Find<Character>(enemy)->IsLive) << "client 0's own mark"; });
    race.M().Cluster().Run(latency);
    race.M().ChangeHealth(1, enemy, +100, 0, DamageType::Medical);
    race.M().Cluster().Run(1);
    race.ExpectEqualToOwner(enemy, 1, "after the owner's word");
    EXPECT_EQ(race.StateOn(1, enemy), (Race::State{50, true, false}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(race.Of(i).Victories, 0) << "client " << i;
}

// The owner leaves in the moment a hit brings its character to zero: it never decides, so the
// client that takes the character over decides the knock-down from its own copy, credited to the hitter.
TEST(CharacterRaceOutcome, AHitTheLeaverNeverSawIsDecidedByTheClientThatTakesOver) {
    Race race(3, 1, 0.1, 0);
    ASSERT_TRUE(race.Ok());
    const int leaver = race.Char(1), enemy = race.Char(0);
    race.Watch(leaver);
    race.M().ChangeHealth(0, leaver, -500, enemy);
    race.M().Cluster().With(1, [] { RoomClient::LeaveRoom(); });
    race.M().Cluster().Run(1);
    race.ExpectEqualToOwner(leaver, 0, "after the takeover");
    EXPECT_EQ(race.StateOn(0, leaver), (Race::State{0, true, true}));
    for (int i : {0, 2}) EXPECT_EQ(race.Of(i).KnockDowns, std::vector<int>{enemy}) << "client " << i;
}

INSTANTIATE_TEST_SUITE_P(Latency, CharacterRace, ::testing::Values(0.0, 0.1, 0.2), Name);
}  // namespace
