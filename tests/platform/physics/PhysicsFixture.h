/*
 * Gives physics tests a component that records contact and trigger callbacks, and helpers that
 * create objects, boxes and terrain in a scene. A test adds ContactLog to the object expected to
 * receive callbacks, runs some steps, then reads its public fields.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Contact.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/TerrainCollider.h"
#include "support/TestClient.h"

// Records the contact callbacks its object receives.
class ContactLog : public Component {
public:
    std::vector<std::string> Events;
    // Solid and trigger stays share this one counter.
    int Stays = 0;
    // Overwritten by each solid enter and left alone by triggers, so it is meaningful only after
    // an "enter" event.
    Contact LastBegin;

    void OnContactBegin(const Contact& c) override {
        Events.push_back("enter " + c.OtherObject()->Name());
        LastBegin = c;
    }
    void OnContactStay(const Contact&) override { ++Stays; }
    void OnContactEnd(const Contact& c) override { Events.push_back("exit " + c.OtherObject()->Name()); }
    void OnTriggerBegin(Collider& other) override { Events.push_back("trigger enter " + other.Owner().Name()); }
    void OnTriggerStay(Collider&) override { ++Stays; }
    void OnTriggerEnd(Collider& other) override { Events.push_back("trigger exit " + other.Owner().Name()); }
};

// The position is set after parenting and is a world position: a child given its parent's
// coordinates sits exactly on it.
inline SceneObject* MakeObject(Scene& scene, const std::string& name, const Vector3& position, int layer = 0,
                               Transform* parent = nullptr) {
    SceneObject* o = scene.CreateObject(name, parent);
    o->SetLayer(layer);
    o->GetTransform().SetPosition(position);
    return o;
}

inline BoxCollider* AddBox(SceneObject* o, const Vector3& size, bool trigger = false) {
    auto* box = o->Add<BoxCollider>();
    box->SetSize(size);
    box->SetIsTrigger(trigger);
    return box;
}

// A terrain whose corner is at `corner`, sized x by z metres with `samples` per side.
inline TerrainCollider* MakeTerrain(Scene& scene, const Vector3& corner, int samples, float size,
                                    float (*height)(float x, float z), int layer = 10) {
    SceneObject* o = MakeObject(scene, "Terrain", corner, layer);
    auto* terrain = o->Add<TerrainCollider>();
    std::vector<float> heights(static_cast<size_t>(samples * samples));
    // There is one interval fewer than samples: 65 over 200 m gives 3.125 m. At least 2 samples
    // are needed to avoid dividing by zero.
    float step = size / static_cast<float>(samples - 1);
    // Fills row by row with x running fastest. Heights are sampled at offsets from the corner, not
    // at world coordinates.
    for (int z = 0; z < samples; ++z)
        for (int x = 0; x < samples; ++x)
            heights[static_cast<size_t>(z * samples + x)] = height(static_cast<float>(x) * step, static_cast<float>(z) * step);
    terrain->SetHeights(samples, samples, size, size, std::move(heights));
    return terrain;
}
