/*
 * Turns the JSON text of a match script into a list of events, or throws at the first entry that
 * does not fit. Load reads the file and hands its text to Parse, which checks client indexes with
 * ClientIndex and other numbers with Number, so that a bad value ends in Fail with its place in
 * the script. The client count passed in bounds the indexes and fixes the length of a team list,
 * so a parsed script suits a match of that many clients. JoinsLate and LastEventTime only read the
 * finished list.
 */
#include "SimScript.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {
using Json = nlohmann::json;

// Callers rely on this not returning: the code after a failed check uses the value with no further
// test. The text gives script, place and problem, as in "m.json: events[1].join: client 4 is
// outside 0..3".
[[noreturn]] void Fail(std::string_view name, const std::string& where, const std::string& what) {
    throw std::runtime_error(fmt::format("{}: {}: {}", name, where, what));
}

// Takes whole JSON numbers only, so 2.0 and "2" are refused as well as an index out of range.
int ClientIndex(std::string_view name, const std::string& where, const Json& value, int clients) {
    if (!value.is_number_integer()) Fail(name, where, "expected a client index, got " + value.dump());
    auto index = value.get<int64_t>();
    // The range is tested on the 64-bit value, before the cast: 4294967296 would become 0 as a
    // 32-bit int and pass for client 0.
    if (index < 0 || index >= clients) Fail(name, where, fmt::format("client {} is outside 0..{}", index, clients - 1));
    return static_cast<int>(index);
}

// Both bounds are allowed values. The result stays a double; callers that store an int cast it,
// which cuts 3.7 to 3.
double Number(std::string_view name, const std::string& where, const Json& value, double low, double high) {
    if (!value.is_number()) Fail(name, where, "expected a number, got " + value.dump());
    double d = value.get<double>();
    // NaN compares false with both bounds, so it needs the separate finite test.
    if (!std::isfinite(d) || d < low || d > high) Fail(name, where, fmt::format("{} is outside {}..{}", value.dump(), low, high));
    return d;
}
}  // namespace

// The event's time plays no part: a join at time 0 counts as late too.
bool SimScript::JoinsLate(int client) const {
    return std::any_of(Events.begin(), Events.end(),
                       [&](const SimEvent& e) { return e.What == SimEvent::Kind::Join && e.Target == client; });
}

// Looks at every event, since the last to start need not be the last to end: a walk at 44 held for
// 3 ends at 47, after a jump at 45 held for 0.1. With no events the result is 0.
double SimScript::LastEventTime() const {
    double last = 0;
    for (const SimEvent& e : Events) last = std::max(last, e.Time + e.Duration);
    return last;
}

// Fills a local script and returns it once every entry has passed, so the caller gets a whole
// script or an exception, not a partial one.
SimScript SimScript::Parse(std::string_view name, std::string_view text, int clients) {
    Json root;
    try {
        // The last argument lets a script contain comments; the one before it makes bad text
        // throw, which the catch below turns into a line and column.
        root = Json::parse(text, nullptr, true, true);
    } catch (const Json::parse_error& error) {
        // The parser counts bytes from 1; a person counts lines and columns.
        size_t at = std::min(error.byte > 0 ? error.byte - 1 : 0, text.size());
        size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        size_t lineStart = text.rfind('\n', at == 0 ? std::string_view::npos : at - 1);
        size_t column = at - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
        std::string reason = error.what();
        if (auto colon = reason.rfind(": "); colon != std::string::npos) reason = reason.substr(colon + 2);
        Fail(name, fmt::format("line {}, column {}", line, column), "is not valid JSON: " + reason);
    }
    if (!root.is_object()) Fail(name, "the file", "expected an object");
    // Only the top-level names are checked against a list; an event's extra fields are not looked
    // at.
    for (auto& item : root.items())
        if (item.key() != "teams" && item.key() != "events") Fail(name, item.key(), "is not a known field (teams, events)");
    SimScript script;
    if (root.contains("teams")) {
        const Json& teams = root["teams"];
        // An empty list is refused too when there are clients; to have no teams, leave the field
        // out, which keeps Teams empty.
        if (!teams.is_array() || static_cast<int>(teams.size()) != clients)
            Fail(name, "teams", fmt::format("expected one team key per client ({})", clients));
        for (size_t i = 0; i < teams.size(); ++i)
            script.Teams.push_back(static_cast<int>(Number(name, fmt::format("teams[{}]", i), teams[i], 0, 1e6)));
    }
    if (root.contains("events")) {
        const Json& events = root["events"];
        if (!events.is_array()) Fail(name, "events", "expected a list");
        for (size_t i = 0; i < events.size(); ++i) {
            std::string at = fmt::format("events[{}]", i);
            const Json& e = events[i];
            if (!e.is_object() || !e.contains("time")) Fail(name, at, "expected an object with a time");
            SimEvent event;
            event.Time = Number(name, at + ".time", e["time"], 0, 1e6);
            // The first key found in this chain decides the kind, so an entry with both "revive"
            // and "target" is a revive, and "by" is then required.
            if (e.contains("join")) {
                event.What = SimEvent::Kind::Join;
                event.Target = ClientIndex(name, at + ".join", e["join"], clients);
                if (event.Target == 0) Fail(name, at + ".join", "client 0 creates the room and cannot join late");
            } else if (e.contains("leave")) {
                event.What = SimEvent::Kind::Leave;
                event.Target = ClientIndex(name, at + ".leave", e["leave"], clients);
            } else if (e.contains("revive")) {
                event.What = SimEvent::Kind::Revive;
                event.Target = ClientIndex(name, at + ".revive", e["revive"], clients);
                if (!e.contains("by")) Fail(name, at, "a revive needs \"by\"");
                event.Attacker = ClientIndex(name, at + ".by", e["by"], clients);
                // The reviver applies its own revive, so both fields name the same client.
                event.By = event.Attacker;
            } else if (e.contains("target")) {
                event.What = SimEvent::Kind::Health;
                event.Target = ClientIndex(name, at + ".target", e["target"], clients);
                if (!e.contains("value")) Fail(name, at, "a health change needs \"value\"");
                event.Value = static_cast<float>(Number(name, at + ".value", e["value"], -100000, 100000));
                // The conditional yields a temporary, a copy of the field or the default "none",
                // and the const reference keeps it alive to the end of this block.
                const Json& attacker = e.contains("attacker") ? e["attacker"] : Json("none");
                // Comparing a JSON number with a string is simply false, so an index falls through
                // to ClientIndex, as does an unknown word, which fails there. ClientIndex refuses
                // negatives, so a script cannot write ZONE or NOBODY as a number.
                if (attacker == "zone")
                    event.Attacker = SimEvent::ZONE;
                else if (attacker == "none")
                    event.Attacker = SimEvent::NOBODY;
                else
                    event.Attacker = ClientIndex(name, at + ".attacker", attacker, clients);
                // Without "by" the field keeps its -1, which leaves the choice of client to
                // whoever applies the event.
                if (e.contains("by")) event.By = ClientIndex(name, at + ".by", e["by"], clients);
            } else if (e.contains("pickUp")) {
                event.What = SimEvent::Kind::PickUp;
                const Json& who = e["pickUp"];
                if (who.is_array()) {
                    // An empty list must stop here, because front() below needs at least one
                    // element.
                    if (who.empty()) Fail(name, at + ".pickUp", "names no client");
                    for (size_t k = 0; k < who.size(); ++k)
                        event.Clients.push_back(ClientIndex(name, fmt::format("{}.pickUp[{}]", at, k), who[k], clients));
                } else {
                    event.Clients.push_back(ClientIndex(name, at + ".pickUp", who, clients));
                }
                // Target repeats the first client named, the one whose view picks the item.
                event.Target = event.Clients.front();
                if (!e.contains("kind")) Fail(name, at, "a pick-up needs \"kind\"");
                event.ItemKind = static_cast<int>(Number(name, at + ".kind", e["kind"], 1, 29));
            } else if (e.contains("drop") || e.contains("select") || e.contains("swap")) {
                const char* key = e.contains("drop") ? "drop" : e.contains("select") ? "select" : "swap";
                // Tests the keys in the same order as the line above, drop, select, swap; keep the
                // two in step, or messages would name a different key from the kind that is
                // stored.
                event.What = e.contains("drop") ? SimEvent::Kind::Drop : e.contains("select") ? SimEvent::Kind::Select : SimEvent::Kind::Swap;
                event.Target = ClientIndex(name, at + "." + key, e[key], clients);
                if (!e.contains("slot")) Fail(name, at, fmt::format("a {} needs \"slot\"", key));
                event.Slot = static_cast<int>(Number(name, at + ".slot", e["slot"], 0, 31));
                if (event.What == SimEvent::Kind::Swap) {
                    if (!e.contains("with")) Fail(name, at, "a swap needs \"with\"");
                    event.OtherSlot = static_cast<int>(Number(name, at + ".with", e["with"], 0, 31));
                }
            } else if (e.contains("walk") || e.contains("run") || e.contains("jump")) {
                const char* key = e.contains("walk") ? "walk" : e.contains("run") ? "run" : "jump";
                event.What = e.contains("walk") ? SimEvent::Kind::Walk : e.contains("run") ? SimEvent::Kind::Run : SimEvent::Kind::Jump;
                event.Target = ClientIndex(name, at + "." + key, e[key], clients);
                // Only a jump may leave out "for"; it is also held to at most 10 seconds, while a
                // walk or run may last up to 1e6.
                if (event.What == SimEvent::Kind::Jump)
                    event.Duration = e.contains("for") ? Number(name, at + ".for", e["for"], 0, 10) : 0.1;
                else if (!e.contains("for"))
                    Fail(name, at, fmt::format("a {} needs \"for\"", key));
                else
                    event.Duration = Number(name, at + ".for", e["for"], 0, 1e6);
                if (event.What == SimEvent::Kind::Walk) {
                    // A walk without "x" and "y" keeps the defaults 0 and 1, straight forward.
                    if (e.contains("x")) event.X = static_cast<float>(Number(name, at + ".x", e["x"], -1, 1));
                    if (e.contains("y")) event.Y = static_cast<float>(Number(name, at + ".y", e["y"], -1, 1));
                }
            } else if (e.contains("turn")) {
                event.What = SimEvent::Kind::Turn;
                event.Target = ClientIndex(name, at + ".turn", e["turn"], clients);
                if (!e.contains("yaw")) Fail(name, at, "a turn needs \"yaw\"");
                event.Yaw = static_cast<float>(Number(name, at + ".yaw", e["yaw"], -360, 360));
                if (e.contains("pitch")) event.Pitch = static_cast<float>(Number(name, at + ".pitch", e["pitch"], -80, 80));
            } else {
                Fail(name, at, "expected one of join, leave, revive, target, pickUp, drop, swap, select, walk, run, jump or turn");
            }
            script.Events.push_back(event);
        }
    }
    // Entries may stand in any order in the script. The sort is stable, so events with equal times
    // keep their written order: a pick-up at 40 listed before a drop at 40 stays before it.
    std::stable_sort(script.Events.begin(), script.Events.end(), [](auto& a, auto& b) { return a.Time < b.Time; });
    return script;
}

SimScript SimScript::Load(const std::string& path, int clients) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error(path + ": cannot be read");
    std::stringstream text;
    // An empty file arrives in Parse as an empty string and is refused there as invalid JSON.
    text << file.rdbuf();
    return Parse(path, text.str(), clients);
}
