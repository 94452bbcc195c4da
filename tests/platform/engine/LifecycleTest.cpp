/*
 * Drives a scene frame by frame through a TestClient and checks when components get their
 * callbacks, when destroyed objects really go and when a scene load takes effect. Recorder
 * components append tagged strings to the global calls vector, and the tests compare that list
 * whole or query it with Count and IndexOf. The fixture empties it before each test, and several
 * tests empty it again after setup so that later counts cover just the steps under study. Handles
 * of type Ref show whether an object is still alive, since they read as null once it is destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/Templates.h"
#include "platform/engine/Time.h"
#include "support/TestClient.h"

namespace {

// Shared by all recorders and not tied to a client, so entries from an earlier test would still be
// here if SetUp didn't clear it.
std::vector<std::string> calls;

// Writes every callback it receives to `calls` as "<tag>.<callback>".
class Recorder : public Component {
public:
    explicit Recorder(std::string tag = "r") : Tag(std::move(tag)) {}
    std::string Tag;
    void OnCreate() override { calls.push_back(Tag + ".OnCreate"); }
    void OnActivate() override { calls.push_back(Tag + ".OnActivate"); }
    void OnBegin() override { calls.push_back(Tag + ".OnBegin"); }
    void OnFrame() override { calls.push_back(Tag + ".OnFrame"); }
    void OnPhysicsStep() override { calls.push_back(Tag + ".OnPhysicsStep"); }
    void OnLateFrame() override { calls.push_back(Tag + ".OnLateFrame"); }
    void OnDeactivate() override { calls.push_back(Tag + ".OnDeactivate"); }
    void OnDestruction() override { calls.push_back(Tag + ".OnDestruction"); }
};

// Reads its sibling in OnCreate: it must already be there.
class NeedsSibling : public Component {
public:
    // True only if OnCreate found the sibling. The tests add this component before the Recorder,
    // so running OnCreate straight from Add would leave it false.
    bool SawSibling = false;
    std::string NameAtCreate;
    void OnCreate() override {
        SawSibling = Get<Recorder>() != nullptr;
        NameAtCreate = Owner().Name();
    }
};

int Count(const std::string& entry) {
    int n = 0;
    for (auto& c : calls) n += c == entry;
    return n;
}

// Gives the first match, or -1 for a missing entry, which compares as earlier than any recorded
// one.
int IndexOf(const std::string& entry) {
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == entry) return static_cast<int>(i);
    return -1;
}

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override { calls.clear(); }
    TestClient client;
    Scene& scene() { return client.GetScene(); }
};

// Builder, hook and callbacks run in that order. NeedsSibling writes nothing to calls, so the four
// expected entries come from the two Recorders: the root's OnCreate and OnActivate as a pair, then
// the child's pair.
TEST_F(Lifecycle, OnCreateRunsInsideInstantiateAfterTheTreeIsBuiltAndTheHookRan) {
    Templates::Register("LifecycleProbe", [](SceneObject& root) {
        root.Add<NeedsSibling>();
        root.Add<Recorder>("probe");
        root.GetScene().CreateObject("child", &root.GetTransform())->Add<Recorder>("child");
    });
    SceneObject* object = scene().Instantiate("LifecycleProbe", {1, 2, 3}, Math::Identity(), nullptr,
                                              [](SceneObject& o) { o.SetName("renamed before awake"); });
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->Get<NeedsSibling>()->SawSibling);
    EXPECT_EQ(object->Get<NeedsSibling>()->NameAtCreate, "renamed before awake");
    EXPECT_EQ(calls, (std::vector<std::string>{"probe.OnCreate", "probe.OnActivate", "child.OnCreate", "child.OnActivate"}));
    EXPECT_EQ(object->GetTransform().Position(), Vector3(1, 2, 3));
    EXPECT_THROW(scene().Instantiate("NoSuchTemplate", {}, Math::Identity()), std::invalid_argument);
}

TEST_F(Lifecycle, StartRunsOnceBeforeTheFirstUpdateAndWaitsWhileDisabled) {
    SceneObject* object = scene().Instantiate(
        [](SceneObject& o) {
            o.Add<Recorder>("a");
            o.Add<Recorder>("b")->SetEnabled(false);
        },
        "o", {}, Math::Identity());
    auto* second = object->GetAll<Recorder>()[1];
    client.Step(3);
    EXPECT_EQ(Count("a.OnBegin"), 1);
    EXPECT_LT(IndexOf("a.OnBegin"), IndexOf("a.OnFrame"));
    EXPECT_EQ(Count("b.OnBegin"), 0);
    EXPECT_EQ(Count("b.OnFrame"), 0);
    EXPECT_EQ(Count("b.OnCreate"), 1);
    // Enabling calls OnActivate right away, before any step, while OnBegin waits for the next
    // frame and comes ahead of b's first OnFrame. OnCreate was not held back by the disabled
    // state: it has already run once.
    second->SetEnabled(true);
    EXPECT_EQ(Count("b.OnActivate"), 1);
    client.Step();
    EXPECT_EQ(Count("b.OnBegin"), 1);
    EXPECT_LT(IndexOf("b.OnBegin"), IndexOf("b.OnFrame"));
    EXPECT_EQ(Count("a.OnBegin"), 1);
}

TEST_F(Lifecycle, EveryActivationCallsOnActivateAndEveryDeactivationOnDeactivate) {
    SceneObject* parent = scene().CreateObject("parent");
    SceneObject* child = scene().CreateObject("child", &parent->GetTransform());
    child->Add<Recorder>("c");
    struct Case {
        SceneObject* Target;
        bool Active;
        // Running totals since the child was made, not changes per step. Adding the Recorder to an
        // active object already gave one OnActivate, so the table starts from 1 and 0. The parent
        // going off makes it 1 and 1, and the two steps after it add nothing because the child's
        // own flag or its parent's keeps it inactive before and after.
        int Enables, Disables;
        bool ChildActive;
    };
    Case steps[] = {
        {parent, false, 1, 1, false},  // parent off: the child goes with it
        {child, false, 1, 1, false},   // already inactive in the hierarchy: nothing happens
        {parent, true, 1, 1, false},   // parent on, child still off itself
        {child, true, 2, 1, true},
        {child, false, 2, 2, false},
        {child, true, 3, 2, true},
    };
    for (const auto& step : steps) {
        step.Target->SetActive(step.Active);
        EXPECT_EQ(Count("c.OnActivate"), step.Enables);
        EXPECT_EQ(Count("c.OnDeactivate"), step.Disables);
        EXPECT_EQ(child->IsActiveInTree(), step.ChildActive);
    }
    // Inactive objects get no updates.
    child->SetActive(false);
    calls.clear();
    client.Step(2);
    EXPECT_EQ(Count("c.OnFrame"), 0);
}

// Add on an inactive object holds back OnCreate as well as OnActivate. SetActive(true) then
// delivers both inside the call, with no frame step needed.
TEST_F(Lifecycle, ComponentsOfAnObjectCreatedInactiveWakeOnFirstActivation) {
    SceneObject* object = scene().CreateObject("o");
    object->SetActive(false);
    object->Add<Recorder>("late");
    EXPECT_EQ(Count("late.OnCreate"), 0);
    object->SetActive(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"late.OnCreate", "late.OnActivate"}));
}

// Creates an object from its OnFrame on the first frame.
class Spawner : public Component {
public:
    SceneObject* Spawned = nullptr;
    void OnFrame() override {
        if (!Spawned) {
            calls.push_back("spawner.OnFrame");
            Spawned = GetScene().CreateObject("spawned");
            Spawned->Add<Recorder>("new");
        }
    }
};

// The whole list is compared, so it also shows that the new object got no OnBegin, OnFrame or
// OnLateFrame in the frame that created it.
TEST_F(Lifecycle, AnObjectCreatedDuringAFrameWakesAtOnceAndUpdatesFromTheNextFrame) {
    scene().CreateObject("spawner")->Add<Spawner>();
    client.Step();
    EXPECT_EQ(calls, (std::vector<std::string>{"spawner.OnFrame", "new.OnCreate", "new.OnActivate"}));
    calls.clear();
    client.Step();
    ASSERT_GE(IndexOf("new.OnFrame"), 0);
    EXPECT_LT(IndexOf("new.OnBegin"), IndexOf("new.OnFrame"));
}

// Destroys a target from inside its own OnFrame and checks the target still answers.
class Destroyer : public Component {
public:
    Ref<SceneObject> Target;
    bool TargetStillThereInFrame = false;
    void OnFrame() override {
        if (Target) {
            // Destroy only schedules the removal here, so Target must still read as non-null on
            // the next line.
            GetScene().Destroy(Target.Get());
            TargetStillThereInFrame = Target.Get() != nullptr;
        }
    }
};

TEST_F(Lifecycle, AnObjectDestroyedInACallbackGoesAtTheEndOfTheFrameAndHandlesReadNull) {
    SceneObject* victim = scene().CreateObject("victim");
    Recorder* recorder = victim->Add<Recorder>("v");
    SceneObject* victimChild = scene().CreateObject("victimChild", &victim->GetTransform());
    victimChild->Add<Recorder>("vc");
    Ref<SceneObject> victimRef(victim);
    Ref<Recorder> recorderRef(recorder);
    Ref<SceneObject> childRef(victimChild);
    client.Step();  // everything started
    // The destroyer comes after the victim, so the victim has already updated this frame.
    auto* destroyer = scene().CreateObject("destroyer")->Add<Destroyer>();
    destroyer->Target = victim;
    calls.clear();
    client.Step();
    EXPECT_TRUE(destroyer->TargetStillThereInFrame);
    EXPECT_EQ(Count("v.OnDeactivate"), 1);
    EXPECT_EQ(Count("v.OnDestruction"), 1);
    EXPECT_EQ(Count("vc.OnDestruction"), 1);
    EXPECT_LT(IndexOf("v.OnLateFrame"), IndexOf("v.OnDestruction")) << "destruction waits for the end of the frame";
    EXPECT_FALSE(victimRef);
    EXPECT_FALSE(recorderRef);
    EXPECT_FALSE(childRef);
    EXPECT_EQ(scene().Find("victim"), nullptr);
    EXPECT_THROW(recorderRef->Tag, std::logic_error);
    calls.clear();
    // Target reads null by now, so the Destroyer stays idle, and nothing of the victim is left to
    // record anything.
    client.Step();
    EXPECT_TRUE(calls.empty());
}

TEST_F(Lifecycle, DestroyWithADelayWaitsThatMuchGameTime) {
    SceneObject* object = scene().CreateObject("timed");
    Ref<SceneObject> ref(object);
    // The two runs add up to 0.45 and then 0.55 seconds, one on each side of the 0.5 delay.
    scene().Destroy(object, 0.5);
    client.Run(0.45);
    EXPECT_TRUE(ref);
    client.Run(0.1);
    EXPECT_FALSE(ref);
}

// Records the frame's order from one place of each kind.
class OrderProbe : public Component {
public:
    // Set by the test and cleared by the first OnFrame, so physics steps are recorded up to that
    // point and the second frame records neither physics nor OnFrame.
    bool Armed = false;
    void OnFrame() override {
        if (!Armed) return;
        calls.push_back("OnFrame");
        CallLater(0, [] { calls.push_back("DelayedCall"); });
        StartRoutine(WaitAFrame());
        Armed = false;
    }
    void OnPhysicsStep() override {
        if (Armed) calls.push_back("OnPhysicsStep");
    }
    void OnLateFrame() override {
        // Skips an empty list and a repeat of its own entry, so idle frames add nothing. In the
        // second frame the routine has written in between, which lets a second OnLateFrame
        // through.
        if (!calls.empty() && calls.back() != "OnLateFrame") calls.push_back("OnLateFrame");
    }
    Routine WaitAFrame() {
        co_await NextFrame{};
        calls.push_back("RoutineNextFrame");
    }
};

TEST_F(Lifecycle, AFrameRunsPhysicsThenOnFrameThenRoutinesThenDelayedCallsThenOnLateFrame) {
    auto* probe = scene().CreateObject("probe")->Add<OrderProbe>();
    probe->Armed = true;
    // A frame of 0.05 s holds at least two physics steps.
    client.GetRuntime().Frame(0.05);
    // The second frame is needed for the routine: NextFrame set it waiting during the first.
    // CallLater with 0 needs no such wait and shows up in the first frame, after OnFrame and
    // before OnLateFrame.
    client.GetRuntime().Frame(0.05);
    std::vector<std::string> expected{"OnPhysicsStep", "OnPhysicsStep", "OnFrame", "DelayedCall", "OnLateFrame",
                                      "RoutineNextFrame", "OnLateFrame"};
    EXPECT_EQ(calls, expected);
}

class Thrower : public Component {
public:
    void OnFrame() override { throw std::runtime_error("boom"); }
};

TEST_F(Lifecycle, AnErrorInOneComponentIsLoggedAndTheOthersStillRun) {
    LogCapture log;
    scene().CreateObject("bad")->Add<Thrower>();
    scene().CreateObject("good")->Add<Recorder>("good");
    client.Step();
    EXPECT_EQ(Count("good.OnFrame"), 1);
    EXPECT_TRUE(log.Contains("boom"));
}

// Counts builder runs. It reaches 2 after the menu and the match scene, so a scene load doesn't
// reset it.
PerClient<int> loadsSeen;

TEST_F(Lifecycle, LoadingASceneReplacesItsObjectsAtTheEndOfTheFrameAndKeepsStaticStateAndTime) {
    SceneLoader::Register(0, "LifecycleMenu", [](Scene& s) {
        s.CreateObject("menuThing")->Add<Recorder>("menu");
        ++*loadsSeen;
    });
    SceneLoader::Register(1, "LifecycleMatch", [](Scene& s) {
        auto* a = s.CreateObject("matchThing");
        a->Add<NeedsSibling>();
        a->Add<Recorder>("match");
        ++*loadsSeen;
    });
    ASSERT_TRUE(SceneLoader::LoadSceneNow("LifecycleMenu"));
    client.Run(1.0);
    double before = Time::GameTime();
    calls.clear();
    // LoadScene only queues the load, here by build index, and returns true once the request is
    // accepted. menuThing is still there until Step ends the frame.
    ASSERT_TRUE(SceneLoader::LoadScene(1));
    EXPECT_NE(scene().Find("menuThing"), nullptr) << "the load waits for the end of the frame";
    client.Step();
    EXPECT_EQ(scene().Find("menuThing"), nullptr);
    SceneObject* matchThing = scene().Find("matchThing");
    ASSERT_NE(matchThing, nullptr);
    EXPECT_TRUE(matchThing->Get<NeedsSibling>()->SawSibling) << "scene objects wake once the scene is built";
    EXPECT_EQ(scene().Name(), "LifecycleMatch");
    EXPECT_EQ(scene().BuildIndex(), 1);
    EXPECT_EQ(Count("menu.OnDestruction"), 1);
    EXPECT_EQ(*loadsSeen, 2);
    EXPECT_GT(Time::GameTime(), before);

    LogCapture log;
    EXPECT_FALSE(SceneLoader::LoadScene("NoSuchScene"));
    EXPECT_TRUE(log.Contains("NoSuchScene"));
}

// Written by LoadsAtOnce::Load and read by the test: true if the scene was still in place just
// after LoadSceneNow returned.
PerClient<bool> oldSceneStillActive;

// Asks for a scene load at once from the place of the frame given, once.
class LoadsAtOnce : public Component {
public:
    enum class From { OnFrame, OnPhysicsStep, DelayedCall, OnDestruction };
    From Where = From::OnFrame;
    // The scene to ask for. Load empties it, which makes later calls do nothing.
    std::string Next;

    void OnBegin() override {
        if (Where == From::DelayedCall) CallLater(0, [this] { Load(); });
    }
    void OnFrame() override {
        if (Where == From::OnFrame) Load();
    }
    void OnPhysicsStep() override {
        if (Where == From::OnPhysicsStep) Load();
    }
    void OnDestruction() override {
        if (Where == From::OnDestruction) Load();
    }

private:
    void Load() {
        if (Next.empty()) return;
        // Kept from before the call so that the check afterwards can tell whether the scene was
        // swapped. The addresses are compared first, so Find runs on the old scene only if it is
        // still the active one.
        Scene& before = Runtime::Current().ActiveScene();
        SceneLoader::LoadSceneNow(Next);
        Next.clear();
        *oldSceneStillActive = &Runtime::Current().ActiveScene() == &before && before.Find("loader") != nullptr;
    }
};

// The scene builder is registered once for all cases, so it reads the case from loadFrom and hands
// its component back through loader.
PerClient<LoadsAtOnce::From> loadFrom;
PerClient<Ref<LoadsAtOnce>> loader;

TEST_F(Lifecycle, ASceneLoadAskedForAtOnceFromInsideAFrameHappensAtTheFrameEnd) {
    // The loader comes first, so that the components after it still walk its scene in the same pass.
    SceneLoader::Register(10, "LifecycleLoadsFirst", [](Scene& s) {
        auto* l = s.CreateObject("loader")->Add<LoadsAtOnce>();
        l->Where = *loadFrom;
        l->Next = "LifecycleLoadedSecond";
        *loader = l;
        for (int i = 0; i < 5; ++i) s.CreateObject("after")->Add<Recorder>("first");
    });
    SceneLoader::Register(11, "LifecycleLoadedSecond", [](Scene& s) { s.CreateObject("second")->Add<Recorder>("second"); });
    struct Case {
        const char* Name;
        LoadsAtOnce::From Where;
    };
    Case cases[] = {{"OnFrame", LoadsAtOnce::From::OnFrame},
                    {"OnPhysicsStep", LoadsAtOnce::From::OnPhysicsStep},
                    {"a delayed call", LoadsAtOnce::From::DelayedCall}};
    for (const auto& c : cases) {
        *loadFrom = c.Where;
        *oldSceneStillActive = false;
        ASSERT_TRUE(SceneLoader::LoadSceneNow("LifecycleLoadsFirst")) << c.Name;
        ASSERT_EQ(scene().Name(), "LifecycleLoadsFirst") << c.Name << ": outside a frame the load happens at once";
        Ref<LoadsAtOnce> l = *loader;
        calls.clear();
        client.Step(3);
        EXPECT_TRUE(*oldSceneStillActive) << c.Name << ": the scene stays while its frame goes on";
        EXPECT_FALSE(l) << c.Name;
        EXPECT_EQ(scene().Name(), "LifecycleLoadedSecond") << c.Name;
        EXPECT_GT(Count("first.OnLateFrame"), 0) << c.Name << ": the old scene finishes its frame";
        EXPECT_EQ(Count("first.OnLateFrame"), Count("first.OnFrame")) << c.Name;
        EXPECT_EQ(Count("first.OnDestruction"), 5) << c.Name;
        EXPECT_EQ(Count("second.OnCreate"), 1) << c.Name;
    }
    // Asked for while the scene is being replaced: at the next frame's end.
    *loadFrom = LoadsAtOnce::From::OnDestruction;
    SceneLoader::LoadSceneNow("LifecycleLoadsFirst");
    Ref<LoadsAtOnce> l = *loader;
    // No frame is running, so this replaces the scene at once. Tearing down the old one runs the
    // loader's OnDestruction, which asks for yet another scene. That request stays pending,
    // LifecycleEmpty takes its place first, and the next Step brings in LifecycleLoadedSecond.
    client.GetRuntime().LoadSceneNow({"LifecycleEmpty", 12, [](Scene&) {}});
    EXPECT_FALSE(l);
    EXPECT_EQ(scene().Name(), "LifecycleEmpty");
    EXPECT_TRUE(client.GetRuntime().SceneLoadPending());
    client.Step();
    EXPECT_EQ(scene().Name(), "LifecycleLoadedSecond");
}

// Moves the given child elsewhere from its OnDestruction.
class MovesChildAway : public Component {
public:
    Ref<SceneObject> Child;
    Ref<SceneObject> NewParent;
    // An empty Child does nothing, and an empty NewParent moves the child to the scene root.
    void OnDestruction() override {
        if (SceneObject* child = Child.Get())
            child->GetTransform().SetParent(NewParent ? &NewParent->GetTransform() : nullptr);
    }
};

TEST_F(Lifecycle, AChildMovedAwayByItsParentsDestructionFollowsItsNewParent) {
    enum class To { Root, LivingObject, ObjectBeingDestroyed };
    struct Case {
        const char* Name;
        To Where;
        bool ChildDestroyedItself;
        bool Lives;
    };
    // A child is due to go with its parent, but the move made in the parent's OnDestruction
    // decides again: it lives at the root or under a living object, and goes if its new parent is
    // going too or if it was destroyed itself. The grandchild shares its fate each time.
    Case cases[] = {
        {"moved to the scene root", To::Root, false, true},
        {"moved under a living object", To::LivingObject, false, true},
        {"moved under another object being destroyed", To::ObjectBeingDestroyed, false, false},
        {"destroyed itself as well", To::Root, true, false},
    };
    for (const auto& c : cases) {
        SceneObject* parent = scene().CreateObject("parent");
        SceneObject* child = scene().CreateObject("moved", &parent->GetTransform());
        SceneObject* grandChild = scene().CreateObject("grandChild", &child->GetTransform());
        child->Add<Recorder>("child");
        grandChild->Add<Recorder>("grandChild");
        SceneObject* elsewhere = scene().CreateObject("elsewhere");
        auto* mover = parent->Add<MovesChildAway>();
        mover->Child = child;
        if (c.Where != To::Root) mover->NewParent = elsewhere;
        Ref<SceneObject> childRef(child);
        Ref<SceneObject> grandChildRef(grandChild);
        Ref<SceneObject> elsewhereRef(elsewhere);
        client.Step();
        calls.clear();
        scene().Destroy(parent);
        if (c.Where == To::ObjectBeingDestroyed) scene().Destroy(elsewhere);
        if (c.ChildDestroyedItself) scene().Destroy(child);
        // Two steps, yet a survivor shows one OnFrame: it sits out the first frame while due for
        // destruction with its parent, and updates in the second.
        client.Step(2);
        EXPECT_EQ(static_cast<bool>(childRef), c.Lives) << c.Name;
        EXPECT_EQ(static_cast<bool>(grandChildRef), c.Lives) << c.Name;
        if (c.Lives) {
            EXPECT_FALSE(child->IsDestroying()) << c.Name;
            EXPECT_FALSE(grandChild->IsDestroying()) << c.Name;
            EXPECT_EQ(scene().Find("moved"), child) << c.Name;
            EXPECT_EQ(Count("child.OnFrame"), 1) << c.Name << ": it updates again from the next frame";
            EXPECT_EQ(Count("grandChild.OnFrame"), 1) << c.Name;
            EXPECT_EQ(Count("child.OnDestruction"), 0) << c.Name;
            child->Add<Recorder>("added");
            // Survivors are destroyed here so that the destruction counts after the block are 1 in
            // every case, and so that the next case finds no leftover object named moved.
            scene().Destroy(child);
            client.Step();
            EXPECT_FALSE(childRef) << c.Name << ": and is destroyed when its own time comes";
        }
        EXPECT_EQ(Count("child.OnDestruction"), 1) << c.Name;
        EXPECT_EQ(Count("grandChild.OnDestruction"), 1) << c.Name;
        // Clears the scene for the next case. Where elsewhere went with the parent its Ref reads
        // null, so this relies on Destroy accepting null.
        scene().Destroy(elsewhereRef.Get());
        client.Step();
    }
    // A component destroyed on its own still goes when its object is moved away and lives on.
    SceneObject* parent = scene().CreateObject("parent");
    SceneObject* child = scene().CreateObject("moved", &parent->GetTransform());
    // Both components sit on the child that is moved to the root: doomed is destroyed in its own
    // right and goes, while kept was due only through the parent and lives on.
    Ref<Recorder> doomed(child->Add<Recorder>("doomed"));
    Ref<Recorder> kept(child->Add<Recorder>("kept"));
    parent->Add<MovesChildAway>()->Child = child;
    client.Step();
    calls.clear();
    scene().Destroy(parent);
    scene().Destroy(doomed.Get());
    client.Step(2);
    EXPECT_FALSE(doomed);
    EXPECT_TRUE(kept);
    EXPECT_EQ(Count("doomed.OnDestruction"), 1);
    EXPECT_EQ(Count("kept.OnFrame"), 1);
}

// Builds part of an object and then fails.
class Unfinished : public std::runtime_error {
public:
    // A type of its own lets EXPECT_THROW tell that the builder's error arrives as thrown, not
    // swapped for some other runtime_error.
    Unfinished() : std::runtime_error("the builder gave up") {}
};

TEST_F(Lifecycle, ABuilderThatThrowsLeavesNothingInTheSceneAndTheErrorReachesTheCaller) {
    Templates::Register("LifecycleBreaks", [](SceneObject& root) {
        root.Add<Recorder>("root");
        SceneObject* child = root.GetScene().CreateObject("brokenChild", &root.GetTransform());
        child->Add<Recorder>("child");
        // This nested Instantiate completes before the throw, so the cleanup has to cover objects
        // that were already fully built, and their OnCreate must still have been held back.
        root.GetScene().Instantiate([](SceneObject& o) { o.Add<Recorder>("nested"); }, "brokenNested", {},
                                    Math::Identity(), &child->GetTransform());
        throw Unfinished();
    });
    SceneObject* parent = scene().CreateObject("parent");
    size_t objects = scene().ObjectCount();
    struct Case {
        const char* Name;
        bool ThrowsInHook;
        Transform* Parent;
    };
    Case cases[] = {{"builder, at the root", false, nullptr},
                    {"builder, under a parent", false, &parent->GetTransform()},
                    {"hook before creation", true, nullptr}};
    for (const auto& c : cases) {
        calls.clear();
        auto hook = [&](SceneObject&) {
            if (c.ThrowsInHook) throw Unfinished();
        };
        // The template always throws in its builder and would never reach the hook, so this case
        // uses a builder that succeeds. It keeps the name LifecycleBreaks so that the same Find
        // check applies.
        if (c.ThrowsInHook) {
            EXPECT_THROW(scene().Instantiate([](SceneObject& o) { o.Add<Recorder>("root"); }, "LifecycleBreaks", {},
                                             Math::Identity(), c.Parent, hook),
                         Unfinished)
                << c.Name;
        } else {
            EXPECT_THROW(scene().Instantiate("LifecycleBreaks", {}, Math::Identity(), c.Parent), Unfinished) << c.Name;
        }
        EXPECT_EQ(scene().Find("LifecycleBreaks"), nullptr) << c.Name;
        EXPECT_EQ(scene().Find("brokenChild"), nullptr) << c.Name;
        EXPECT_EQ(scene().FindByType<Recorder>(), nullptr) << c.Name;
        EXPECT_TRUE(scene().FindAllByType<Recorder>().empty()) << c.Name;
        EXPECT_TRUE(parent->GetTransform().Children().empty()) << c.Name;
        client.Step(2);
        EXPECT_TRUE(calls.empty()) << c.Name << ": its components get no callbacks";
        EXPECT_EQ(scene().ObjectCount(), objects) << c.Name;
    }
}

TEST_F(Lifecycle, ComponentsFoundInChildrenAndParentsRespectActivity) {
    SceneObject* root = scene().CreateObject("root");
    SceneObject* child = scene().CreateObject("child", &root->GetTransform());
    SceneObject* grandChild = scene().CreateObject("grandChild", &child->GetTransform());
    auto* deep = grandChild->Add<Recorder>();
    // GetInChildren walks down to the grandchild, and GetInParents starts with the component's own
    // object, so deep finds itself.
    EXPECT_EQ(root->GetInChildren<Recorder>(), deep);
    EXPECT_EQ(deep->GetInParents<Recorder>(), deep);
    EXPECT_EQ(root->GetTransform().Find("child/grandChild"), &grandChild->GetTransform());
    EXPECT_EQ(root->GetTransform().Find("child/missing"), nullptr);
    child->SetActive(false);
    // Only child was switched off, but that makes grandChild inactive in the tree, so its Recorder
    // is skipped unless the argument is true.
    EXPECT_EQ(root->GetInChildren<Recorder>(), nullptr);
    EXPECT_EQ(root->GetInChildren<Recorder>(true), deep);
    EXPECT_THROW(root->SetLayer(32), std::out_of_range);
}

}  // namespace
