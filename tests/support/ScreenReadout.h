#pragma once

#include <ostream>
#include <set>
#include <string>

// What the current client's match interface shows, read back from its tree:
// the layers and pages whose own switch is on, and the layer flags that are
// set ("Character", "Vehicle", "Spectate", "Inventory", "Map", "Menu").
struct ScreenReadout {
    using Names = std::set<std::string>;
    Names Shown;
    Names Flags;

    // Empty for a client without match screens.
    static ScreenReadout Current();
    // Only the layers that a player would see: switched on and inside a switched-on tree.
    static Names Visible();

    friend bool operator==(const ScreenReadout&, const ScreenReadout&) = default;
    friend std::ostream& operator<<(std::ostream& out, const ScreenReadout& r);
};
