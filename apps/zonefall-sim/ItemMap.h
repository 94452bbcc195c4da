#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

// Where every item of the match is on the current client: scene items and
// items made at run time, by number. Positions are left out: a dropped item
// lies at the dropper's copy, which each client sees a little apart.
struct ItemPlace {
    enum class State { Hidden, Loose, Held, Destroyed };
    State Where = State::Hidden;
    int Kind = 0;
    int Count = 0;
    int Container = 0;  // ContainerID while held
    int Slot = -1;      // while held

    bool operator==(const ItemPlace&) const = default;
};

class ItemMap {
public:
    std::map<int, ItemPlace> Items;
    // The slot in each character's hands, by container id.
    std::map<int, int> SelectedSlots;

    // Reads the current client's registries; empty without them.
    static ItemMap Read();
    nlohmann::json ToJson() const;
    // "item 7: held c2001 s3 x30 here, loose there", for test messages; empty when equal.
    static std::string Difference(const ItemMap& a, const ItemMap& b);
    bool operator==(const ItemMap&) const = default;
};
