/*
 * Turns parameter values into playing clips, fired events and restored bone poses. Active
 * animators sit in a per-client registry whose single system ticks them. Setters only store
 * values; the next Advance reads them, starts or stops clips, moves their times, fires the events
 * passed and finally writes the bone poses. Playing entries point into the controller's clips, so
 * the controller must outlive them.
 */
#include "platform/animation/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

using ParameterType = AnimatorController::ParameterType;

// The animators of one client, advanced together in the animation phase of each frame.
struct AnimatorRegistry {
    // Not owning: animators take themselves out when deactivated or destroyed.
    std::vector<Animator*> List;
    Subscription System;

    // The system stops first so no tick can run on a dying registry. Clearing the back pointers
    // then keeps animators that live longer from reaching into a list that is gone.
    ~AnimatorRegistry() {
        System.Reset();
        for (Animator* a : List) a->registry_ = nullptr;
    }

    void Tick() {
        float dt = Time::DeltaTime();
        // Event receivers run inside Advance and may activate or deactivate animators, which
        // changes List, so the loop walks a copy. An animator deactivated meanwhile fails the
        // check below, and one newly activated waits for the next tick.
        std::vector<Animator*> snapshot = List;
        for (Animator* a : snapshot)
            if (a->registry_ == this) a->Advance(dt);
    }
};

namespace {
PerClient<AnimatorRegistry> registry;
}

Animator::Animator() = default;

Animator::~Animator() {
    if (registry_) registry_->List.erase(std::remove(registry_->List.begin(), registry_->List.end(), this), registry_->List.end());
}

int Animator::StringToHash(std::string_view name) {
    // FNV-1a: the same id for the same name everywhere.
    uint32_t hash = 2166136261u;
    for (char c : name) {
        // The cast makes bytes above 127 hash alike whether char is signed or not.
        hash ^= static_cast<uint8_t>(c);
        hash *= 16777619u;
    }
    return static_cast<int>(hash);
}

void Animator::OnActivate() {
    // The runtime first, so that it outlives the registry when the client goes.
    Runtime& runtime = Runtime::Current();
    AnimatorRegistry& r = *registry;
    // Only the first activation adds the system. Its callback holds the registry by reference, so
    // the subscription must end before the registry does.
    if (!r.System.Active()) r.System = runtime.AddSystem(FramePhase::Animation, [&r] { r.Tick(); });
    // Keeps a repeated activation from listing the animator twice, which would advance it twice a
    // frame.
    if (registry_ != &r) {
        r.List.push_back(this);
        registry_ = &r;
    }
}

void Animator::OnDeactivate() {
    if (!registry_) return;
    auto& list = registry_->List;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    registry_ = nullptr;
}

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    controller_ = std::move(controller);
    values_.clear();
    // These entries point into the clips of the previous controller, which may just have been
    // released.
    playing_.clear();
    if (!controller_) return;
    for (const auto& p : controller_->Parameters) {
        // A trigger starts unset whatever its default, so no clip starts merely because a
        // controller was assigned.
        Value v{p.Type, p.Type == ParameterType::Trigger ? 0.0f : p.Default, 0};
        // Validate keeps int defaults well inside the int range; the clamp only guards the cast.
        if (p.Type == ParameterType::Int) v.Integer = static_cast<int>(std::clamp(p.Default, -2.0e9f, 2.0e9f));
        values_[StringToHash(p.Name)] = v;
    }
}

// The lookup behind the setters. A wrong type is refused just like an unknown id: without a
// controller, SetBool on a new id followed by SetFloat on the same id leaves the bool unchanged
// and warns.
Animator::Value* Animator::Find(int id, ParameterType type, const char* what) {
    auto it = values_.find(id);
    if (it == values_.end() && !controller_) {
        // Without a controller any parameter may be set; it takes the type of its first use.
        return &(values_[id] = Value{type, 0, 0});
    }
    if (it == values_.end() || it->second.Type != type) {
        if (warned_.insert(id).second)
            Log::Warning("Animator::{} - {} has no such parameter ({})", what, Owner().Name(), id);
        return nullptr;
    }
    return &it->second;
}

// The lookup behind the getters neither creates a parameter nor warns; they answer false or 0
// instead.
const Animator::Value* Animator::Find(int id, ParameterType type) const {
    auto it = values_.find(id);
    if (it == values_.end() || it->second.Type != type) return nullptr;
    return &it->second;
}

void Animator::SetBool(int id, bool value) {
    if (Value* v = Find(id, ParameterType::Bool, "SetBool")) v->Number = value ? 1.0f : 0.0f;
}
bool Animator::GetBool(int id) const {
    const Value* v = Find(id, ParameterType::Bool);
    return v && v->Number != 0;
}
void Animator::SetTrigger(int id) {
    if (Value* v = Find(id, ParameterType::Trigger, "SetTrigger")) v->Number = 1;
}
void Animator::ResetTrigger(int id) {
    if (Value* v = Find(id, ParameterType::Trigger, "ResetTrigger")) v->Number = 0;
}
void Animator::SetInteger(int id, int value) {
    if (Value* v = Find(id, ParameterType::Int, "SetInteger")) v->Integer = value;
}
int Animator::GetInteger(int id) const {
    const Value* v = Find(id, ParameterType::Int);
    return v ? v->Integer : 0;
}
void Animator::SetFloat(int id, float value) {
    // A NaN or infinite value is dropped and the parameter keeps its last one.
    if (!std::isfinite(value)) return;
    if (Value* v = Find(id, ParameterType::Float, "SetFloat")) v->Number = value;
}
float Animator::GetFloat(int id) const {
    const Value* v = Find(id, ParameterType::Float);
    return v ? v->Number : 0.0f;
}

bool Animator::IsPlaying(std::string_view clip) const { return ClipTime(clip) >= 0; }

float Animator::ClipTime(std::string_view clip) const {
    for (const Playing& p : playing_)
        if (p.Clip->Name == clip) return p.Time;
    return -1;
}

Subscription Animator::OnEvent(std::string function, std::function<void(const AnimationEvent&)> receiver) {
    auto entry = std::make_shared<Receiver>(Receiver{std::move(function), std::move(receiver), true});
    receivers_.push_back(entry);
    std::weak_ptr<Receiver> weak = entry;
    // Ending the subscription only marks the entry, so it can happen while Fire is running; a
    // later Fire removes it. The weak pointer makes it harmless once the animator is gone.
    return Subscription([weak] {
        if (auto e = weak.lock()) e->Active = false;
    });
}

void Animator::AddBone(Transform& bone) {
    // Adding a known bone again refreshes its pose instead of making a second entry.
    for (Bone& b : bones_)
        if (b.Object.Get() == &bone.Owner()) {
            b.Position = bone.LocalPosition();
            b.Rotation = bone.LocalRotation();
            return;
        }
    bones_.push_back(Bone{&bone.Owner(), bone.LocalPosition(), bone.LocalRotation()});
}

// Walks the hierarchy depth first and adds to the bones already there; an earlier rig is not
// cleared.
void Animator::SetRig(Transform& root) {
    for (Transform* child : root.Children()) {
        AddBone(*child);
        SetRig(*child);
    }
}

void Animator::SetBonePose(Transform& bone, const Vector3& localPosition, const Quaternion& localRotation) {
    for (Bone& b : bones_)
        if (b.Object.Get() == &bone.Owner()) {
            b.Position = localPosition;
            b.Rotation = glm::normalize(localRotation);
            return;
        }
    bones_.push_back(Bone{&bone.Owner(), localPosition, glm::normalize(localRotation)});
}

// A clip has at most one entry, so starting it while it plays rewinds it and lets its events at
// time 0 fire again.
void Animator::Start(const AnimatorController::Clip& clip) {
    for (Playing& p : playing_)
        if (p.Clip == &clip) {
            p.Time = 0;
            p.Fresh = true;
            return;
        }
    playing_.push_back(Playing{&clip, 0, true});
}

void Animator::Fire(const AnimatorController::Clip& clip, const AnimatorController::EventKey& key) {
    AnimationEvent e{key.Function, clip.Name, key.Time, key.StringParameter, key.IntParameter, key.FloatParameter};
    receivers_.erase(std::remove_if(receivers_.begin(), receivers_.end(), [](const auto& r) { return !r->Active; }),
                     receivers_.end());
    // Receivers may subscribe or unsubscribe while being called. The copy keeps the loop and its
    // entries valid, and the check below skips one that an earlier receiver switched off.
    auto snapshot = receivers_;
    for (const auto& r : snapshot) {
        if (!r->Active || r->Function != e.Function) continue;
        // One receiver's exception is logged and the rest still run. EventFired below is outside
        // this protection.
        try {
            r->Call(e);
        } catch (const std::exception& error) {
            Log::Error("Animator::{} - {}", e.Function, error.what());
        }
    }
    EventFired.Raise(e);
}

void Animator::Advance(float deltaTime) {
    // This local reference keeps clips and keys alive if a receiver calls SetController while
    // events are firing.
    std::shared_ptr<const AnimatorController> controller = controller_;
    if (controller) {
        // A negative or non-finite frame time or a negative Speed counts as 0, so clips do not run
        // backwards.
        float dt = std::isfinite(deltaTime) ? std::max(deltaTime, 0.0f) * std::max(Speed, 0.0f) : 0.0f;
        // Triggers start their clips (and are used up); bools keep theirs playing.
        for (const auto& clip : controller->Clips) {
            if (!clip.Trigger.empty()) {
                auto it = values_.find(StringToHash(clip.Trigger));
                if (it != values_.end() && it->second.Number != 0) {
                    // The first clip in controller order that names the trigger uses it up; a
                    // second clip with the same trigger does not start from it.
                    it->second.Number = 0;
                    Start(clip);
                }
            } else {
                bool on = GetBool(StringToHash(clip.WhileBool));
                bool playing = IsPlaying(clip.Name);
                // A non-looping clip that has ended is no longer playing, so it starts over on the
                // next pass while its bool stays true.
                if (on && !playing) Start(clip);
                if (!on && playing)
                    playing_.erase(std::remove_if(playing_.begin(), playing_.end(),
                                                  [&](const Playing& p) { return p.Clip == &clip; }),
                                   playing_.end());
            }
        }
        // Events are gathered first and fired after the loop, because a receiver may change
        // playing_.
        std::vector<std::pair<const AnimatorController::Clip*, const AnimatorController::EventKey*>> due;
        for (Playing& p : playing_) {
            const auto& clip = *p.Clip;
            float from = p.Time;
            bool inclusive = p.Fresh;
            p.Fresh = false;
            p.Time += dt;
            // A long frame may run a looping clip round more than once; a few rounds are enough.
            for (int round = 0; round < 4; ++round) {
                // Each round covers the times after from up to and including to, so a key exactly
                // at from is not fired twice. A fresh or wrapped clip includes its start. With
                // length 1, a looping clip at 0.9 advanced by 0.3 fires keys in (0.9, 1], then in
                // [0, 0.2], and ends at 0.2.
                float to = std::min(p.Time, clip.Length);
                for (const auto& key : clip.Events)
                    if ((inclusive ? key.Time >= from : key.Time > from) && key.Time <= to) due.push_back({&clip, &key});
                if (p.Time < clip.Length || !clip.Loop) break;
                p.Time -= clip.Length;
                from = 0;
                inclusive = true;
            }
            // Folds away what four rounds left over, without firing its events. With length 0.5,
            // going from 0 to 3.25 leaves 1.25 after the rounds and 0.25 here.
            if (clip.Loop) p.Time = std::fmod(p.Time, clip.Length);
        }
        // Finished clips go before events fire, so a receiver of a clip's last event already finds
        // it not playing.
        playing_.erase(std::remove_if(playing_.begin(), playing_.end(),
                                      [](const Playing& p) { return !p.Clip->Loop && p.Time >= p.Clip->Length; }),
                       playing_.end());
        // Order is clip by clip, not by time across clips.
        for (const auto& [clip, key] : due) Fire(*clip, *key);
    }
    // Runs without a controller too, and after the events, so a pose set by a receiver shows this
    // frame while a bone it moved directly is put back. Bones whose object is gone are skipped.
    for (const Bone& b : bones_)
        if (SceneObject* o = b.Object.Get()) {
            o->GetTransform().SetLocalPosition(b.Position);
            o->GetTransform().SetLocalRotation(b.Rotation);
        }
}
