#pragma once

#include "platform/engine/DataFile.h"

// data/car.json: the car template. The car's origin lies on the ground at the middle of its body.
struct CarSettings {
    float HealthMaximum = 1000;
    float Mass = 1200;
    float BodyWidth = 2;
    float BodyHeight = 1.5f;
    float BodyLength = 4.5f;
    // The seat point, this high above the origin.
    float SeatHeight = 0.6f;
    // Seat markers: trigger spheres at the four seats, this far left/right and ahead/behind of the middle.
    float SeatSideOffset = 0.5f;
    float SeatFrontOffset = 0.6f;
    float MarkerRadius = 0.5f;
    float MarkerHeight = 1;
    // The leave points beside the doors, this far from the middle and this high, and their free radius.
    float LeaveSideOffset = 1.8f;
    float LeaveHeight = 1.1f;
    float LeaveRadius = 0.6f;

    static void Describe(DataSchema<CarSettings>& s) {
        using C = CarSettings;
        s.Field("healthMaximum", &C::HealthMaximum, 1, 100000, "health of a new car");
        s.Field("mass", &C::Mass, 1, 100000, "kilograms of the car's rigid body");
        s.Field("bodyWidth", &C::BodyWidth, 0.5f, 10, "metres of width of the body box");
        s.Field("bodyHeight", &C::BodyHeight, 0.5f, 10, "metres of height of the body box");
        s.Field("bodyLength", &C::BodyLength, 0.5f, 20, "metres of length of the body box");
        s.Field("seatHeight", &C::SeatHeight, 0, 10, "metres above the ground of the point where seated characters sit");
        s.Field("seatSideOffset", &C::SeatSideOffset, 0, 5, "metres left and right of the middle of the seat markers");
        s.Field("seatFrontOffset", &C::SeatFrontOffset, 0, 10, "metres ahead (front seats) and behind (rear seats) of the middle of the seat markers");
        s.Field("markerRadius", &C::MarkerRadius, 0.05f, 5, "metres of radius of the seat, refuel and repair interaction markers");
        s.Field("markerHeight", &C::MarkerHeight, 0, 10, "metres above the ground of the interaction markers");
        s.Field("leaveSideOffset", &C::LeaveSideOffset, 0, 10, "metres left and right of the middle of the two leave points");
        s.Field("leaveHeight", &C::LeaveHeight, 0, 10, "metres above the ground of the two leave points");
        s.Field("leaveRadius", &C::LeaveRadius, 0.05f, 5, "metres around a leave point that must be free of map geometry");
    }
};
