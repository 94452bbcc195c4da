#pragma once

#include <string>
#include <vector>

#include "platform/engine/DataFile.h"

// One item kind's template: its label, category and the units a new item holds.
struct ItemKindSetting {
    int Id = 1;
    std::string Name;
    std::string Category = "Others";
    int InitialCount = 1;
    static void Describe(DataSchema<ItemKindSetting>& s);
};

// data/items.json: the template of every item kind. Every kind 1 to 29
// appears once, with the category the game logic expects of it.
struct ItemsSettings {
    std::vector<ItemKindSetting> Kinds;
    // Radius of the interaction trigger (layer 17) around a loose item.
    float InteractionRadius = 0.6f;
    static void Describe(DataSchema<ItemsSettings>& s);

    // Loads and checks the file; a missing or doubled kind or a wrong category names the entry.
    static ItemsSettings Load(std::string_view name = "items.json");
    static ItemsSettings LoadFromString(std::string_view name, std::string_view text);
    void Check(const std::string& shownName) const;
};
