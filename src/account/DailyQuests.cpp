/*
 * Turns the backend's quest text into DailyQuests without throwing on malformed JSON. Only text
 * that is not a JSON object gives none; a missing or mistyped list gives an empty result.
 */
#include "account/DailyQuests.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace {
using json = nlohmann::json;

// Bounds what one answer can make the client store; entries past the hundredth are dropped.
constexpr size_t MAX_QUESTS = 100;

int IntMember(const json& object, const char* name) {
    auto found = object.find(name);
    if (found == object.end() || !found->is_number_integer()) return 0;
    auto value = found->get<int64_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return 0;
    return static_cast<int>(value);
}
}  // namespace

std::optional<DailyQuests> DailyQuests::FromJson(const std::string& text) {
    json parsed = json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    DailyQuests quests;
    auto list = parsed.find("Quests");
    if (list == parsed.end() || !list->is_array()) return quests;
    for (const auto& entry : *list) {
        if (quests.Quests.size() >= MAX_QUESTS) break;
        DailyQuest quest;
        // An entry that is not an object still adds a default quest, so later quests keep their
        // positions in the list.
        if (entry.is_object()) {
            quest.Id = IntMember(entry, "Id");
            auto completed = entry.find("IsCompleted");
            quest.IsCompleted = completed != entry.end() && completed->is_boolean() && completed->get<bool>();
            quest.CurValue = IntMember(entry, "CurValue");
            quest.MaxValue = IntMember(entry, "MaxValue");
        }
        quests.Quests.push_back(quest);
    }
    return quests;
}
