/*
 * Checks that a wrong call on a timed action or a weapon throws std::logic_error on the owner's
 * client, while another client's copy adjusts and carries on. The fixture starts a three-client
 * match and puts an ActionMirror on each copy of client 0's character. OwnerStarts begins an
 * action on the owner and sends it to the others, whose mirrors start it in turn and record the
 * events raised.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

#include "character/Character.h"
#include "character/CharacterActionsSystem.h"
#include "character/combat/CharacterWeaponFirearm.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/rooms/NetworkView.h"
#include "scenes/CharacterWeaponsTemplate.h"
#include "support/MatchHarness.h"

// Timed actions and weapon counters on every copy of a character. The owner
// decides; the others mirror what it sends, late and with jitter.
namespace {
using A = CharacterAction;

// The test's own mirroring of a started action (the combat system's calls do this in the game).
class ActionMirror : public Component {
public:
    // Both arguments carry bounds, 0 to 7 for the action number and 0 to 60 for the duration, so a
    // test that needs values beyond them has to widen them here.
    static constexpr RemoteCall<int, float> START_CALL{"TestMirrorStartAction", Between(0, 7), Between(0.0f, 60.0f)};
    std::vector<A> Started;
    std::vector<A> Interrupted;

    // Has to run on a copy before the first START_CALL reaches it, and needs a NetworkView on the
    // same object. Events raised earlier are not in the lists.
    void Attach(Character& c) {
        character_ = &c;
        Get<NetworkView>()->Register(START_CALL, this, &ActionMirror::OnStart);
        subscriptions_.Add(c.ActionsSystem->EventStartAction().Subscribe([this](A a) { Started.push_back(a); }));
        subscriptions_.Add(c.ActionsSystem->EventInterruptAction().Subscribe([this](A a) { Interrupted.push_back(a); }));
    }

private:
    // Does not touch Started itself: the entry comes from the event that StartAction raises, so a
    // start that raises no event shows up as a missing entry.
    void OnStart(const CallInfo&, int action, float duration) {
        if (character_) character_->ActionsSystem->StartAction(static_cast<A>(action), duration);
    }
    Ref<Character> character_;
    Subscriptions subscriptions_;
};

class CharacterActionsScenario : public ::testing::Test {
protected:
    void SetUp() override {
        MatchHarness::Options o;
        o.Clients = 3;
        o.Latency = 0.05;
        // The jitter is twice the latency, so two calls can arrive closer together than they were
        // sent.
        o.Jitter = 0.1;
        match_ = std::make_unique<MatchHarness>(o);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can rely on a
        // running battle and a valid match_.
        ASSERT_TRUE(match_->StartBattle());
        owned_ = match_->CharacterOf(0);
        match_->ForEachCopy(owned_, [&](int, Character& c) { c.Owner().Add<ActionMirror>()->Attach(c); });
    }
    // The owner starts the action and mirrors it to the others.
    void OwnerStarts(A action, float duration) {
        // ToOthers leaves out the sender, so the owner has to start the action directly as well.
        match_->With(0, [&] {
            Character* c = ClientCluster::Find<Character>(owned_);
            c->ActionsSystem->StartAction(action, duration);
            c->Get<NetworkView>()->Call(ActionMirror::START_CALL, ToOthers, static_cast<int>(action), duration);
        });
    }
    A OwnersAction() {
        A action = A::NoAction;
        match_->With(0, [&] { action = ClientCluster::Find<Character>(owned_)->ActionsSystem->CurrentAction(); });
        return action;
    }
    // The weapon kind doubles as the child index under the weapons object. Gives null when that
    // object is not found, which is why callers assert on the result.
    static CharacterWeaponFirearm* Firearm(Character& c, int kind) {
        Transform* all = c.GetTransform().Find(CharacterWeaponsTemplate::WEAPONS_OBJECT);
        return all ? all->GetChild(static_cast<size_t>(kind)).Owner().Get<CharacterWeaponFirearm>() : nullptr;
    }
    std::unique_ptr<MatchHarness> match_;
    int owned_ = 0;
};

TEST_F(CharacterActionsScenario, TwoActionsOneLockApartAreMirroredUnderJitterWithNoErrorAnywhere) {
    LogCapture log;
    OwnerStarts(A::ReloadingWeapon, 0.5f);
    // The owner's next action comes the moment its lock ends, 1.3 s after the first.
    ASSERT_TRUE(match_->RunUntil([&] { return OwnersAction() == A::LockAction; }, 1));
    // The action takes 0.5 s of the 1.3 s, which leaves a lock of about 0.8 s, inside this wait's
    // limit of 1 s.
    ASSERT_TRUE(match_->RunUntil([&] { return OwnersAction() == A::NoAction; }, 1));
    OwnerStarts(A::HealthRecovery, 0.5f);
    match_->Run(2.5);
    match_->ForEachCopy(owned_, [&](int i, Character& c) {
        // Comparing whole lists catches a lost, repeated or reordered start. The lock is absent
        // although CurrentAction reports it, because it raises no start event.
        EXPECT_EQ(c.Owner().Get<ActionMirror>()->Started, (std::vector<A>{A::ReloadingWeapon, A::HealthRecovery})) << "client " << i;
        EXPECT_EQ(c.ActionsSystem->CurrentAction(), A::NoAction) << "client " << i;
    });
    EXPECT_TRUE(log.Find("several actions").empty());
    EXPECT_TRUE(log.Find("TestMirrorStartAction").empty()) << "no handler failed";
}

TEST_F(CharacterActionsScenario, ACopyInterruptsWhatItStillRunsForTheOwnersNextStartWhileTheOwnerRefuses) {
    match_->With(1, [&] {
        Character* copy = ClientCluster::Find<Character>(owned_);
        // A duration of 0 lets the reload give way to its lock within the two steps below, so the
        // copy is still locked when the next start comes.
        copy->ActionsSystem->StartAction(A::ReloadingWeapon, 0);
    });
    match_->Step();
    match_->Step();
    match_->With(1, [&] {
        Character* copy = ClientCluster::Find<Character>(owned_);
        ASSERT_EQ(copy->ActionsSystem->CurrentAction(), A::LockAction);
        EXPECT_NO_THROW(copy->ActionsSystem->StartAction(A::GrenadeThrow, 1));
        EXPECT_EQ(copy->ActionsSystem->CurrentAction(), A::GrenadeThrow);
        EXPECT_NO_THROW(copy->ActionsSystem->StartAction(A::HealthRecovery, 2));
        EXPECT_EQ(copy->ActionsSystem->CurrentAction(), A::HealthRecovery);
        // The lock counts as interrupted just like a real action, and the entries follow the order
        // of the two starts.
        EXPECT_EQ(copy->Owner().Get<ActionMirror>()->Interrupted, (std::vector<A>{A::LockAction, A::GrenadeThrow}));
    });
    match_->With(0, [&] {
        Character* owner = ClientCluster::Find<Character>(owned_);
        owner->ActionsSystem->StartAction(A::GrenadeThrow, 1);
        // The refused start must leave the running action in place, which the next line checks.
        EXPECT_THROW(owner->ActionsSystem->StartAction(A::HealthRecovery, 2), std::logic_error);
        EXPECT_EQ(owner->ActionsSystem->CurrentAction(), A::GrenadeThrow);
    });
}

TEST_F(CharacterActionsScenario, ACopyWhoseAmmunitionDriftedClampsWhileTheOwnerReportsTheError) {
    const int rifle = 9;
    match_->With(1, [&] {
        CharacterWeaponFirearm* w = Firearm(*ClientCluster::Find<Character>(owned_), rifle);
        ASSERT_NE(w, nullptr);
        w->SetAmmo(0);
        // With no rounds left the copy still fires, and its count stays at 0 instead of reaching
        // -1.
        EXPECT_NO_THROW(w->Shot());
        EXPECT_EQ(w->AmmoCurrent(), 0);
        EXPECT_FALSE(w->IsReady()) << "the copy's shot goes on";
        EXPECT_NO_THROW(w->EndReload(w->AmmoMaximum() + 5));
        EXPECT_EQ(w->AmmoCurrent(), w->AmmoMaximum());
    });
    match_->With(0, [&] {
        CharacterWeaponFirearm* w = Firearm(*ClientCluster::Find<Character>(owned_), rifle);
        ASSERT_NE(w, nullptr);
        w->SetAmmo(0);
        EXPECT_THROW(w->Shot(), std::logic_error);
        EXPECT_EQ(w->AmmoCurrent(), 0);
        // The owner's count is stored in spite of the exception: it ends 5 above the maximum,
        // where the copy was cut to the maximum.
        EXPECT_THROW(w->EndReload(w->AmmoMaximum() + 5), std::logic_error);
        EXPECT_EQ(w->AmmoCurrent(), w->AmmoMaximum() + 5);
    });
}
}  // namespace
