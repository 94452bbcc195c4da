#pragma once

#include <string>

// A sound by name and length; headless nothing is decoded.
struct AudioClip {
    std::string Name;
    float Length = 1;  // seconds
};
