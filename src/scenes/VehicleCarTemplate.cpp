/*
 * Gives Templates a function that builds a car on the root object it receives: a solid body, a
 * trigger box for hits, the car component with its seat and leave points, and the interaction
 * markers. Child places and layers each sub-object, and AddMarker builds on it to add a trigger
 * sphere and a marker that points back to the car. The car component therefore has to be added
 * before the markers.
 */
#include "scenes/VehicleCarTemplate.h"

#include <mutex>
#include <string>

#include "character/interaction/VehicleCarFuelInteraction.h"
#include "character/interaction/VehicleCarInteraction.h"
#include "character/interaction/VehicleCarRepairInteraction.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Templates.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/rooms/NetworkView.h"
#include "scenes/ItemTemplates.h"
#include "vehicles/VehicleCar.h"

namespace {
SceneObject* Child(SceneObject& parent, const std::string& name, const Vector3& at, int layer) {
    SceneObject* child = parent.GetScene().CreateObject(name, &parent.GetTransform());
    child->GetTransform().SetLocalPosition(at);
    child->SetLayer(layer);
    return child;
}

// Returns the new marker so that the caller can set what differs by type, as the seat loop does
// with the slot number.
template <class Marker>
Marker* AddMarker(SceneObject& car, const std::string& name, const Vector3& at, const CarSettings& settings,
                  VehicleCar* vehicleCar) {
    SceneObject* object = Child(car, name, at, ItemTemplates::INTERACTION_LAYER);
    auto* sphere = object->Add<SphereCollider>();
    sphere->SetIsTrigger(true);
    sphere->SetRadius(settings.MarkerRadius);
    auto* marker = object->Add<Marker>();
    marker->vehicleCar = vehicleCar;
    return marker;
}
}  // namespace

void VehicleCarTemplate::Register() {
    static std::once_flag once;
    std::call_once(once, [] { Register(DataFile::Load<CarSettings>("car.json")); });
}

void VehicleCarTemplate::Register(const CarSettings& settings) {
    // The settings are captured by value because the function can run after the caller's object is
    // gone.
    Templates::Register(NAME, [settings](SceneObject& root) {
        root.SetLayer(BODY_LAYER);
        root.Add<NetworkView>();
        auto* body = root.Add<RigidBody>();
        body->SetMass(settings.Mass);
        Vector3 size(settings.BodyWidth, settings.BodyHeight, settings.BodyLength);
        // Half the height puts the root's origin at the bottom of the box: a body 1.5 high has its
        // middle at 0.75. Both boxes use this middle and the same size, so they coincide.
        Vector3 middle(0, settings.BodyHeight / 2, 0);
        auto* box = root.Add<BoxCollider>();
        box->SetSize(size);
        box->SetCenter(middle);
        // An object has one layer, so the hit box sits on a child; on the root it would share the
        // body's layer.
        auto* hit = Child(root, "CarHitBox", Vector3(0), HIT_LAYER)->Add<BoxCollider>();
        hit->SetIsTrigger(true);
        hit->SetSize(size);
        hit->SetCenter(middle);

        auto* car = root.Add<VehicleCar>();
        car->healthMaximum = settings.HealthMaximum;
        car->CharacterPosition = Child(root, "CharacterPosition", Vector3(0, settings.SeatHeight, 0), BODY_LAYER);
        Vector3 side(settings.LeaveSideOffset, settings.LeaveHeight, 0);
        // The product works per component and mirrors x alone: an offset of 1.6 and a height of
        // 0.5 give (-1.6, 0.5, 0) here and (1.6, 0.5, 0) on the right.
        car->LeaveLeftPosition = {Child(root, "LeaveLeftPosition", side * Vector3(-1, 1, 1), BODY_LAYER), settings.LeaveRadius};
        car->LeaveRightPosition = {Child(root, "LeaveRightPosition", side, BODY_LAYER), settings.LeaveRadius};

        // Seat 0 is the driver's, front left; 1 front right, 2 and 3 behind them.
        for (int seat = 0; seat < VehicleCar::SEAT_COUNT; ++seat) {
            // Even seats are on the left (negative x) and seats below 2 in front (positive z).
            // With offsets of 0.4 and 0.5, seat 2 lands at x -0.4, z -0.5.
            float x = (seat % 2 == 0 ? -1.0f : 1.0f) * settings.SeatSideOffset;
            float z = (seat < 2 ? 1.0f : -1.0f) * settings.SeatFrontOffset;
            AddMarker<VehicleCarInteraction>(root, "Seat" + std::to_string(seat), Vector3(x, settings.MarkerHeight, z), settings, car)
                ->vehicleCarSlot = seat;
        }
        // The front is +z, so a car 4 long has its fuel cap at z -2 and its bonnet at z 2.
        float ends = settings.BodyLength / 2;
        AddMarker<VehicleCarFuelInteraction>(root, "FuelCap", Vector3(0, settings.MarkerHeight, -ends), settings, car);
        AddMarker<VehicleCarRepairInteraction>(root, "Bonnet", Vector3(0, settings.MarkerHeight, ends), settings, car);
    });
}
