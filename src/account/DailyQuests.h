#pragma once

#include <optional>
#include <string>
#include <vector>

// One daily quest as the backend keeps it in the per-player data "DailyQuests".
struct DailyQuest {
    int Id = 0;
    bool IsCompleted = false;
    int CurValue = 0;
    int MaxValue = 0;
};

// The three daily quests. The backend writes them; the game only reads them.
struct DailyQuests {
    std::vector<DailyQuest> Quests;

    // Reads the JSON text by member name: a missing member, or one of the
    // wrong type or out of range, keeps its default; other members are
    // ignored. None when the text is not a JSON object.
    static std::optional<DailyQuests> FromJson(const std::string& text);
};
