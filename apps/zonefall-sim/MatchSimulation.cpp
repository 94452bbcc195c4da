/*
 * Plays one scripted match with one or more headless game clients in a single process, joined by
 * an in-process room service, and reports as JSON what the clients saw and whether they agree. The
 * constructor builds the hub and the clients and hooks recorders to their game events. Run
 * connects them, opens the room, then repeats a frame of script events, input and stepping until
 * the match is over or time runs out. The game's singletons belong to whichever client is current,
 * so code that touches them runs inside Client::With. Time is simulated: now_ moves by FRAME_TIME
 * per step.
 */
#include "MatchSimulation.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

#include "ItemMap.h"
#include "character/Character.h"
#include "character/CharacterInteractionSystem.h"
#include "character/ZoneDamageViewId.h"
#include "match/BattleRoyalItemsManager.h"
#include "character/items/CharacterInventorySystem.h"
#include "character/items/LootItem.h"
#include "harness/HeadlessClient.h"
#include "match/BattleRoyalGameManager.h"
#include "match/BattleRoyalZoneManager.h"
#include "match/TeamsManager.h"
#include "match/GameCharacterManager.h"
#include "menu/GameRoomOptions.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInputProvider.h"
#include "platform/rooms/InProcessRoomHub.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomClient.h"
#include "scenes/BattleRoyalScene.h"

namespace {
using Json = nlohmann::json;
using M = BattleRoyalGameManager;
using Z = BattleRoyalZoneManager;

constexpr double FRAME_TIME = HeadlessClient::FRAME_TIME;
constexpr const char* ROOM = "zonefall-sim";
// How far apart two clients' phase bounds may lie and still agree, beyond the travel time of a message.
constexpr double PHASE_TOLERANCE = 0.1;
// A join that has no answer after this long (beyond the travel time) is reported as not completed.
constexpr double JOIN_ANSWER_TIME = 10;
// Frames between client 0 entering the room and its clock starting, with room to spare.
constexpr double JOIN_MARGIN = 0.1;
// How far apart two clients' copies of a character may end and still agree (m, degrees).
constexpr double POSITION_TOLERANCE = 0.1;
constexpr double HEADING_TOLERANCE = 1;
// A copy further than this from its owner would snap to it: the farthest any copy may lag (m).
constexpr double FOLLOW_TOLERANCE = 3;
// After the clock's end the zone keeps hurting whoever is outside: a knock-down's bleed-out and a few ticks.
constexpr double DECIDE_TIME = 40;
// Beyond the travel time of a message, how long a decided match runs on for its last messages.
constexpr double SETTLE_TIME = 0.5;

// Looks the view up on the current client, so the same id gives another object under another
// client's With. Null when the view is unknown or carries no Character.
Character* FindCharacter(int viewId) {
    NetworkView* view = RoomClient::FindView(viewId);
    return view ? view->Get<Character>() : nullptr;
}

// Keeps three decimals, so 12.34567 becomes 12.346. Reports are compared with plain equality in
// places, and this hides tiny float differences; two values on either side of a rounding step
// still count as different.
double Round(double value) { return std::round(value * 1000) / 1000; }

// An attacker id as a narration says it, on the current client.
std::string Who(int id) {
    if (id == ZoneDamageViewId) return "the zone";
    if (id == 0) return "nobody";
    Character* c = FindCharacter(id);
    return c ? c->Name : fmt::format("view {}", id);
}
}  // namespace

struct MatchSimulation::Hub {
    InProcessRoomHub Service;
    explicit Hub(InProcessRoomHub::Options o) : Service(o) {}
};

// One simulated player. Joining is true while a join awaits its answer; Joined is set on entry and
// stays set after leaving. Left means the client is no longer stepped, so Left without Joined is a
// join that gave up, and Left with Joined a player who went away. Event handlers hold references
// to this object, so it must stay at one address, which clients_ ensures by holding unique_ptrs.
struct MatchSimulation::Client {
    int Index = 0;
    std::unique_ptr<HeadlessClient> Game;
    bool Joined = false;
    bool Joining = false;
    double JoinSentAt = 0;
    double JoinedAt = 0;
    Json Refusal;  // why its join failed: time, reason and the server's message
    bool Left = false;
    Json Frozen;  // the summary taken as it left
    Json Phases = Json::array();
    Json Events = Json::array();
    // The zone at the battle start (stage 0) and as each transition ends.
    Json Zone = Json::array();
    int Victories = 0;
    int EndBattles = 0;
    bool Defeat = false;
    double DefeatTime = 0;
    double FirstVictoryTime = -1;
    // The locomotion input the script holds for this client's character, pressed as a desktop player's keys.
    bool Walking = false;
    bool Running = false;
    Vector2 Direction{0, 1};
    // On the now_ clock, like JumpUntil: the keys are held while now_ is below it.
    double MoveUntil = 0;
    bool Jumping = false;
    double JumpUntil = 0;
    bool WarnedNoMovement = false;
    // Shared with the client's Input, which reads the keys that HoldLocomotion presses.
    std::shared_ptr<ScriptedInputProvider> Keys = std::make_shared<ScriptedInputProvider>();
    // Declared last, so the subscriptions are destroyed before the game and the records their
    // handlers refer to.
    std::vector<Subscription> Subscriptions;

    void With(const std::function<void()>& fn) { Game->With(fn); }
};

// Checks the options, then builds the hub before the clients, which take their connector from it.
// The comparisons are written so that a NaN is refused: !(x > 0) is true for NaN, while x <= 0
// would let it through.
MatchSimulation::MatchSimulation(Options options) : options_(std::move(options)) {
    if (options_.Clients < 1 || options_.Clients > 16) throw std::runtime_error("the number of clients must be 1..16");
    if (!(options_.PhaseScale > 0) || options_.PhaseScale > 10) throw std::runtime_error("the phase scale must be above 0 and at most 10");
    if (!(options_.LatencyMs >= 0 && options_.LatencyMs <= 2000) || !(options_.JitterMs >= 0 && options_.JitterMs <= 2000))
        throw std::runtime_error("latency and jitter must be 0..2000 ms");
    // A copy, scaled here; Settings() keeps the unscaled values, and Run scales them again for the
    // match length.
    MatchSettings settings = Settings();
    settings.Phases = MatchSettings::Scaled(settings.Phases, options_.PhaseScale);
    // Every client joins while the room is open, in the waiting phase: the joins reach the
    // server within the jitter of one another, and the room's closing comes a latency after the phase.
    double joinsNeed = options_.JitterMs / 1000 + JOIN_MARGIN;
    // With 50 ms of jitter the joins need 0.05 + 0.1 = 0.15 s. If the unscaled waiting phase were
    // 30 s, the message would ask for a scale of at least 0.15 / 30 = 0.005. The mode is tested
    // first, since a free match has no phase 0 to read.
    if (settings.ModeType() == BRModeType::BattleRoyal && settings.Phases[0] < joinsNeed)
        throw std::runtime_error(fmt::format(
            "at phase scale {} the waiting phase lasts {:.3f} s, shorter than the {:.3f} s the joins need with {} ms of jitter; "
            "use a phase scale of at least {:.4f}",
            options_.PhaseScale, settings.Phases[0], joinsNeed, options_.JitterMs,
            joinsNeed / Settings().Phases[0]));
    InProcessRoomHub::Options hubOptions;
    hubOptions.Latency = options_.LatencyMs / 1000;
    hubOptions.Jitter = options_.JitterMs / 1000;
    hubOptions.Seed = options_.Seed;
    hub_ = std::make_unique<Hub>(hubOptions);

    for (int i = 0; i < options_.Clients; ++i) {
        auto client = std::make_unique<Client>();
        client->Index = i;
        HeadlessClient::Options setup;
        setup.Index = i;
        setup.Seed = options_.Seed;
        setup.Connector = hub_->Service.Connector();
        setup.UserId = "sim-user-" + std::to_string(i);
        setup.FolderPrefix = fmt::format("zonefall-sim-{}-", options_.Seed);
        client->Game = std::make_unique<HeadlessClient>(setup);
        // The account each simulated player would have signed in with.
        HeadlessClient::MatchPlayer player;
        // Derived from the seed, so a run can be repeated. With seed 1 the clients get 1, 6, 11, 4
        // and so on; a step of 5 meets all 12 values before one returns, while the parachutes
        // below repeat after 6 clients.
        player.SkinId = static_cast<int>((options_.Seed + static_cast<uint64_t>(i) * 5) % 12);
        player.ParachuteId = static_cast<int>((options_.Seed + static_cast<uint64_t>(i)) % 6);
        // A non-empty Teams list needs an entry for each client, as it is indexed by client
        // number.
        if (!options_.Script.Teams.empty()) player.Team = options_.Script.Teams[static_cast<size_t>(i)];
        client->Game->PlayMatches(player, settings);
        Client& c = *client;
        c.With([&] {
            Input::SetProvider(c.Keys);
            auto& subs = c.Subscriptions;
            subs.push_back(RoomClient::EventJoinRoomFailed->Subscribe([&c, this](RoomError error, const std::string& message) {
                RefuseJoin(c.Index, RoomErrorName(error), message);
            }));
            // The event carries times alone, so the phase is read from the clock; the manager must
            // be present and already on the new phase when it raises a start event.
            auto started = [&c, this](double start, double end) {
                const BRPhase* phase = M::Instance->Get()->CurrentPhase();
                int type = static_cast<int>(phase->Type);
                c.Phases.push_back({{"phase", type}, {"name", std::string(BRPhaseTypeName(phase->Type))},
                                    {"start", Round(start)}, {"end", nullptr}, {"plannedEnd", Round(end)}});
                Narrate(c.Index, fmt::format("phase {} {} starts", type, BRPhaseTypeName(phase->Type)));
            };
            // Closes the oldest entry still open, since the end event does not name its phase. If
            // phases 0 and 1 are both open, the end goes to 0.
            auto ended = [&c](double end) {
                for (auto& p : c.Phases)
                    if (p["end"].is_null()) {
                        p["end"] = Round(end);
                        break;
                    }
            };
            subs.push_back(M::EventStartPlayersWaitingPhase->Subscribe(started));
            subs.push_back(M::EventStartGameStartingPhase->Subscribe(started));
            subs.push_back(M::EventStartDeliveryPhase->Subscribe(started));
            subs.push_back(M::EventStartZoneStayPhase->Subscribe(started));
            subs.push_back(M::EventStartZoneTransitionPhase->Subscribe(started));
            subs.push_back(M::EventEndPlayersWaitingPhase->Subscribe(ended));
            subs.push_back(M::EventEndGameStartingPhase->Subscribe(ended));
            subs.push_back(M::EventEndDeliveryPhase->Subscribe(ended));
            subs.push_back(M::EventEndZoneStayPhase->Subscribe(ended));
            subs.push_back(M::EventEndZoneTransitionPhase->Subscribe(ended));
            subs.push_back(M::EventLocalPlayerVictory->Subscribe([&c, this] {
                if (c.Victories++ == 0) c.FirstVictoryTime = Time::GameTime();
                Narrate(c.Index, fmt::format("Player{} wins", c.Index), true);
            }));
            subs.push_back(M::EventLocalPlayerDefeat->Subscribe([&c, this] {
                c.Defeat = true;
                c.DefeatTime = Time::GameTime();
                Narrate(c.Index, fmt::format("Player{} is defeated", c.Index), true);
            }));
            subs.push_back(M::EventEndBattle->Subscribe([&c] { ++c.EndBattles; }));
            // The stage is the number of entries so far: 0 at the battle start, 1 after the first
            // transition. Without a zone nothing is recorded and the number is not used up.
            auto zone = [&c, this] {
                Z* manager = Z::Instance->Get();
                SceneObject* current = manager ? manager->CurrentZone() : nullptr;
                if (!current) return;
                Vector3 centre = current->GetTransform().Position();
                int stage = static_cast<int>(c.Zone.size());
                c.Zone.push_back({{"stage", stage}, {"time", Round(Time::GameTime())},
                                  {"centre", {Round(centre.x), Round(centre.y), Round(centre.z)}},
                                  {"scale", Round(current->GetTransform().LocalScale().x)}});
                if (stage > 0) Narrate(c.Index, fmt::format("the zone closes to stage {}: {:.0f} m around ({:.0f}, {:.0f})", stage,
                                                            current->GetTransform().LocalScale().x * Z::RADIUS_PER_SCALE, centre.x, centre.z));
            };
            subs.push_back(M::EventStartBattle->Subscribe(zone));
            subs.push_back(Z::EVentEndTransitZone->Subscribe(zone));
            // Captured by value in the handlers below, as this local is gone by the time they run;
            // the Client it refers to lives on.
            auto note = [&c](const char* kind, Character* who, int by) {
                c.Events.push_back({{"time", Round(Time::GameTime())}, {"kind", kind}, {"character", who->ViewId()},
                                    {"name", who->Name}, {"by", by}});
            };
            subs.push_back(Character::EventKnockDown->Subscribe([note, &c, this](Character* who, int by, Character::DamageType) {
                note("knockDown", who, by);
                Narrate(c.Index, fmt::format("{} is knocked down by {}", who->Name, Who(by)));
            }));
            subs.push_back(Character::EventCatchUp->Subscribe([note, &c, this](Character* who, int by) {
                note("revive", who, by);
                Narrate(c.Index, fmt::format("{} is revived by {}", who->Name, Who(by)));
            }));
            subs.push_back(Character::EventDie->Subscribe([note, &c, this](Character* who, int by, Character::DamageType) {
                note("death", who, by);
                Narrate(c.Index, fmt::format("{} dies, killed by {}", who->Name, Who(by)));
            }));
        });
        clients_.push_back(std::move(client));
    }
}

// Takes the clients down from last to first while the hub they are connected to still exists;
// members are destroyed after this body.
MatchSimulation::~MatchSimulation() {
    while (!clients_.empty()) clients_.pop_back();
}

// Prints to stderr with the shared simulated time. Several clients may report the same world
// event, and printing it for one narrator keeps it to a single line; if client 0 has left, client
// 1 tells it. With nobody in the room world events print nothing, but ownResult lines still do.
void MatchSimulation::Narrate(int client, const std::string& text, bool ownResult) {
    if (!options_.Narrate) return;
    // What happens in the world is told as the first client still in the match sees it; results by each client.
    int narrator = -1;
    for (auto& c : clients_)
        if (c->Joined && !c->Left) {
            narrator = c->Index;
            break;
        }
    if (ownResult || client == narrator) std::fprintf(stderr, "%8.2f  %s\n", now_, text.c_str());
}

// One frame. The hub moves first, so messages due by now can reach the clients in this same step.
// now_ moves last, so the whole frame sees one time.
void MatchSimulation::StepAll() {
    hub_->Service.Advance(FRAME_TIME);
    for (auto& c : clients_)
        if (!c->Left) c->Game->Step();
    now_ += FRAME_TIME;
}

// Steps until every client reports ConnectedToMaster, for at most 600 frames. The states are read
// before stepping, so clients that are ready cost no frame. Throws on failure, as a match cannot
// start without them.
void MatchSimulation::Connect() {
    for (auto& c : clients_) c->With([] { RoomClient::Connect(); });
    for (int frame = 0; frame < 600; ++frame) {
        bool all = true;
        for (auto& c : clients_) c->With([&] { all = all && RoomClient::State() == RoomClient::ClientState::ConnectedToMaster; });
        if (all) return;
        StepAll();
    }
    throw std::runtime_error("the clients could not reach the room service");
}

void MatchSimulation::CreateRoom() {
    Client& c = *clients_[0];
    c.With([&] {
        RoomType type = options_.Script.Teams.empty() ? RoomType::BattleRoyalSoloGame : RoomType::BattleRoyalTeamGame;
        RoomClient::CreateRoom(ROOM, GameRoomOptions::Make(type, 16));
    });
    for (int frame = 0; frame < 600; ++frame) {
        bool in = false;
        c.With([&] { in = RoomClient::InRoom(); });
        if (in) {
            c.Joined = true;
            return;
        }
        StepAll();
    }
    throw std::runtime_error("client 0 could not create the room");
}

// Sends the join and returns; the answer comes through PollJoins or the EventJoinRoomFailed
// handler. A request for a client already in, waiting or gone is ignored. After a refusal by the
// server none of the three flags is set, so a later script event may try again.
void MatchSimulation::StartJoin(int i) {
    Client& c = *clients_[static_cast<size_t>(i)];
    if (c.Joined || c.Joining || c.Left) return;
    c.Joining = true;
    c.JoinSentAt = now_;
    c.With([] { RoomClient::JoinRoom(ROOM); });
}

// The Joining test makes the first verdict count: a failure event after a join has timed out finds
// Joining false and does nothing.
void MatchSimulation::RefuseJoin(int i, const std::string& reason, const std::string& message) {
    Client& c = *clients_[static_cast<size_t>(i)];
    if (!c.Joining) return;
    c.Joining = false;
    c.Refusal = {{"time", Round(now_)}, {"reason", reason}, {"message", message}};
    Narrate(i, fmt::format("Player{} cannot join: {} ({})", i, reason, message), true);
}

void MatchSimulation::PollJoins() {
    // With 80 ms latency and 20 ms jitter the wait is 10 + 4 * 100 / 1000 = 10.4 s.
    double answerTime = JOIN_ANSWER_TIME + 4 * (options_.LatencyMs + options_.JitterMs) / 1000;
    for (auto& c : clients_) {
        if (!c->Joining) continue;
        bool in = false;
        c->With([&] { in = RoomClient::InRoom(); });
        if (in) {
            c->Joining = false;
            c->Joined = true;
            c->JoinedAt = now_;
        } else if (now_ - c->JoinSentAt > answerTime) {
            RefuseJoin(c->Index, "NoAnswer", fmt::format("the join had no answer within {} s", Round(answerTime)));
            // Nothing of a join that gave up may arrive later.
            c->With([] { RoomClient::Disconnect(); });
            c->Left = true;
        }
    }
}

// The summary is taken while the client is still in the room, as it reads live match state. Left
// is still false at that point, so Summary writes "left" as false and it is overwritten here.
void MatchSimulation::Leave(int i) {
    Client& c = *clients_[static_cast<size_t>(i)];
    if (!c.Joined || c.Left) return;
    c.Frozen = Summary(i);
    c.Frozen["left"] = true;
    Narrate(i, fmt::format("Player{} leaves the room", i), true);
    c.With([] { RoomClient::LeaveRoom(); });
    c.Left = true;
}

// The view id of the client's own character, or 0 without one. A view id means the same character
// on the other clients, which is how a script's client number becomes a target there.
int MatchSimulation::CharacterOf(int i) {
    int id = 0;
    clients_[static_cast<size_t>(i)]->With([&] {
        GameCharacterManager* registry = GameCharacterManager::Instance->Get();
        if (registry && registry->SceneLocalPlayerCharacter) id = registry->SceneLocalPlayerCharacter->ViewId();
    });
    return id;
}

// Sends room, item and movement events to their own functions. What falls through changes health
// or revives: client numbers are turned into view ids, an acting client is chosen, and the call is
// made on that client's copy of the target.
void MatchSimulation::Apply(const SimEvent& event) {
    switch (event.What) {
        case SimEvent::Kind::Join: StartJoin(event.Target); return;
        case SimEvent::Kind::Leave: Leave(event.Target); return;
        case SimEvent::Kind::PickUp:
        case SimEvent::Kind::Drop:
        case SimEvent::Kind::Swap:
        case SimEvent::Kind::Select: ApplyItems(event); return;
        case SimEvent::Kind::Walk:
        case SimEvent::Kind::Run:
        case SimEvent::Kind::Jump:
        case SimEvent::Kind::Turn: ApplyLocomotion(event); return;
        default: break;
    }
    int target = CharacterOf(event.Target);
    int attacker = event.Attacker == SimEvent::ZONE ? ZoneDamageViewId
                   : event.Attacker == SimEvent::NOBODY ? 0
                                                        : CharacterOf(event.Attacker);
    // An explicit By wins, then an attacking client, then the target itself. Client 2 attacking
    // client 1 acts on client 2; zone damage to client 1 acts on client 1.
    int by = event.By >= 0 ? event.By : (event.Attacker >= 0 ? event.Attacker : event.Target);
    if (clients_[static_cast<size_t>(by)]->Left || !clients_[static_cast<size_t>(by)]->Joined) {
        // Its client is gone: the master now runs what it owned.
        for (auto& c : clients_)
            if (c->Joined && !c->Left) {
                bool master = false;
                c->With([&] { master = RoomClient::IsMasterClient(); });
                if (master) by = c->Index;
            }
    }
    if (target == 0) {
        Log::Warning("MatchSimulation - the script's event at {} s names client {}, which has no character", event.Time, event.Target);
        return;
    }
    clients_[static_cast<size_t>(by)]->With([&] {
        Character* c = FindCharacter(target);
        if (!c) return;
        if (event.What == SimEvent::Kind::Revive) {
            c->CatchUp(attacker);
        } else {
            // The zone is tested first, so its damage keeps its type whatever the value. Otherwise
            // +30 is Medical, and -30 or 0 is Weapon.
            auto type = event.Attacker == SimEvent::ZONE ? Character::DamageType::BattleZone
                        : event.Value > 0 ? Character::DamageType::Medical
                                          : Character::DamageType::Weapon;
            c->ChangeHealth(event.Value, attacker, type);
        }
    });
}

// Item actions run on the acting client's own inventory. A pick-up can name several clients: the
// item is chosen once, on the target's client, and then those present reach for that same number
// in the same frame, so a script can stage a contest for one item.
void MatchSimulation::ApplyItems(const SimEvent& event) {
    auto present = [&](int i) { return clients_[static_cast<size_t>(i)]->Joined && !clients_[static_cast<size_t>(i)]->Left; };
    if (!present(event.Target)) return;
    int item = -1;
    if (event.What == SimEvent::Kind::PickUp)
        clients_[static_cast<size_t>(event.Target)]->With([&] {
            // Items is ordered by number, so the lowest loose item of the kind is taken. With
            // none, item stays -1 and the pick-up relies on GetItem giving null for it.
            for (const auto& [id, place] : ItemMap::Read().Items)
                if (place.Where == ItemPlace::State::Loose && place.Kind == event.ItemKind) {
                    item = id;
                    break;
                }
        });
    std::vector<int> who = event.What == SimEvent::Kind::PickUp ? event.Clients : std::vector<int>{event.Target};
    for (int i : who) {
        if (!present(i)) continue;
        int character = CharacterOf(i);
        clients_[static_cast<size_t>(i)]->With([&] {
            Character* c = FindCharacter(character);
            CharacterInventorySystem* inventory = c ? c->InventorySystem.Get() : nullptr;
            if (!inventory) return;
            switch (event.What) {
            case SimEvent::Kind::PickUp: {
                BattleRoyalItemsManager* registry = BattleRoyalItemsManager::Instance->Get();
                LootItem* loot = registry ? registry->GetItem(item) : nullptr;
                if (!loot) {
                    Log::Warning("MatchSimulation - at {} s no loose item of kind {} for Player{}", event.Time, event.ItemKind, i);
                    return;
                }
                // The interaction scan does not exist yet: the script says what the character looks at.
                CharacterInteractionSystem::EventChangeSelectedItem->Raise(c, loot);
                // PickUpItem takes no item; it works on the selection raised just above, so the
                // raise has to come first.
                inventory->PickUpItem();
                break;
            }
            case SimEvent::Kind::Drop: inventory->DropItem(event.Slot); break;
            case SimEvent::Kind::Select: inventory->SelectSlot(event.Slot); break;
            case SimEvent::Kind::Swap:
                inventory->SwapItems(inventory->Container(), event.Slot, inventory->Container(), event.OtherSlot);
                break;
            default: break;
            }
        });
    }
}

// Measures how far copies lag behind their owners at one instant. Two passes are needed, because
// client 0 may hold a copy of a character owned by client 3, whose position is not known until
// that client has been visited. An owner at x = 10 and a copy at 10.4 give a gap of 0.4;
// worstFollowGap_ keeps the largest.
void MatchSimulation::TrackFollowing() {
    std::map<int, Vector3> owners;
    auto each = [&](auto&& fn) {
        for (auto& c : clients_) {
            if (!c->Joined || c->Left) continue;
            c->With([&] {
                GameCharacterManager* registry = GameCharacterManager::Instance->Get();
                if (!registry) return;
                for (auto& entry : registry->SceneCharacters)
                    if (Character* ch = entry.Get())
                        if (NetworkView* view = ch->Get<NetworkView>()) fn(*ch, view->IsMine());
            });
        }
    };
    each([&](Character& ch, bool mine) {
        if (mine) owners[ch.ViewId()] = ch.GetTransform().Position();
    });
    each([&](Character& ch, bool mine) {
        auto owner = owners.find(ch.ViewId());
        if (!mine && owner != owners.end())
            worstFollowGap_ = std::max(worstFollowGap_, static_cast<double>(Math::Distance(ch.GetTransform().Position(), owner->second)));
    });
}

// Walk, run and jump are just noted with an end time; HoldLocomotion turns them into keys frame by
// frame. A turn is applied at once. Jump has its own flag and end, so it can overlap a walk or
// run.
void MatchSimulation::ApplyLocomotion(const SimEvent& event) {
    Client& c = *clients_[static_cast<size_t>(event.Target)];
    if (!c.Joined || c.Left) return;
    switch (event.What) {
    case SimEvent::Kind::Walk:
    case SimEvent::Kind::Run:
        // Walking and Running exclude each other, so a new walk replaces a run still going. A run
        // goes straight ahead and ignores the event's X and Y.
        c.Walking = event.What == SimEvent::Kind::Walk;
        c.Running = !c.Walking;
        c.Direction = c.Walking ? Vector2(event.X, event.Y) : Vector2(0, 1);
        c.MoveUntil = now_ + event.Duration;
        return;
    case SimEvent::Kind::Jump:
        c.Jumping = true;
        c.JumpUntil = now_ + event.Duration;
        return;
    default: break;
    }
    int id = CharacterOf(event.Target);
    c.With([&] {
        Character* character = FindCharacter(id);
        ICharacterRotationSystem* rotation = character ? character->RotationSystem.Get() : nullptr;
        if (!rotation) {
            Log::Warning("MatchSimulation - at {} s Player{} has no rotation system to turn", event.Time, event.Target);
            return;
        }
        // Yaw turns the body in world space and pitch tilts the spine in its local space, the same
        // two angles that Positions reads back. Both replace the old rotation and do not add to
        // it.
        if (Transform* body = rotation->BodyTransform()) body->SetRotation(Math::AngleAxis(event.Yaw, Math::Up));
        if (Transform* spine = rotation->SpineTransform()) spine->SetLocalRotation(Math::AngleAxis(event.Pitch, Math::Right));
    });
}

// Called once a frame, before the step, so keys pressed here act in that frame. A client with no
// flag set is skipped; when a movement runs out its flag is cleared further down, past that test,
// so the same pass also releases its keys.
void MatchSimulation::HoldLocomotion() {
    for (auto& c : clients_) {
        if (!c->Joined || c->Left || !(c->Walking || c->Running || c->Jumping)) continue;
        int id = CharacterOf(c->Index);
        c->With([&] {
            Character* character = FindCharacter(id);
            if (character && !character->MovementSystem && !c->WarnedNoMovement) {
                Log::Warning("MatchSimulation - Player{} has no movement system; its walks, runs and jumps do nothing", c->Index);
                c->WarnedNoMovement = true;
            }
        });
        // A 2 s walk begun at now_ = 10 is held while now_ < 12 and released in the first frame at
        // or beyond 12.
        bool moving = (c->Walking || c->Running) && now_ < c->MoveUntil;
        if (!moving) c->Walking = c->Running = false;
        c->Jumping = c->Jumping && now_ < c->JumpUntil;
        // The keys a desktop player holds; the game's input mapping passes them on to the character.
        ScriptedInputProvider& keys = *c->Keys;
        auto hold = [&](KeyCode key, bool held) { held ? keys.Press(key) : keys.Release(key); };
        // Keys are on or off, so a direction becomes one of eight: (0.7, 0.7) presses W and D,
        // (0.2, 1) just W. Components within 0.3 of zero press nothing.
        Vector2 d = c->Walking ? c->Direction : Vector2(0, c->Running ? 1.0f : 0.0f);
        hold(KeyCode::W, d.y > 0.3f);
        hold(KeyCode::S, d.y < -0.3f);
        hold(KeyCode::D, d.x > 0.3f);
        hold(KeyCode::A, d.x < -0.3f);
        hold(KeyCode::LeftShift, c->Running);
        hold(KeyCode::Space, c->Jumping);
    }
}

// True once the match has nothing more to wait for. It latches times in clockEndedAt_ and
// decidedAt_, so it depends on being asked again frame after frame. A single client whose last
// phase has not ended makes it false; clients outside the room have no say.
bool MatchSimulation::MatchOver() {
    if (FreeMode()) return true;
    bool decided = true;
    for (auto& c : clients_) {
        if (!c->Joined || c->Left) continue;
        bool over = false;
        c->With([&] {
            M* clock = M::Instance->Get();
            over = clock && clock->Phases().back().IsEnded;
            TeamsManager* teams = TeamsManager::Instance->Get();
            decided = decided && teams && teams->GetLiveTeamsCount() <= 1;
        });
        if (!over) return false;
    }
    // The zone decides the match: it is over once one team (or none) is left, or when the zone has had its time.
    // Clients may each see one team left while a death is still on its way to some: the last words settle first.
    if (clockEndedAt_ < 0) clockEndedAt_ = now_;
    // Set after the clock's end and kept from then on. With 80 ms latency and 20 ms jitter the
    // settle time is 0.5 + 2 * 0.1 = 0.7 s; an undecided match ends 40 s after the clock.
    if (decided && decidedAt_ < 0) decidedAt_ = now_;
    double settle = SETTLE_TIME + 2 * (options_.LatencyMs + options_.JitterMs) / 1000;
    return (decidedAt_ >= 0 && now_ - decidedAt_ >= settle) || now_ - clockEndedAt_ >= DECIDE_TIME;
}

const MatchSettings& MatchSimulation::Settings() const {
    return options_.Settings ? *options_.Settings : BattleRoyalScene::DefaultSettings();
}

bool MatchSimulation::FreeMode() const { return Settings().ModeType() == BRModeType::Free; }

Json MatchSimulation::Run() {
    Connect();
    CreateRoom();
    // The others join together, as players who start at the same time do.
    for (int i = 1; i < options_.Clients; ++i)
        if (!options_.Script.JoinsLate(i)) StartJoin(i);

    // Feeds the limit below, a stop for matches that do not end. For a 600 s match and a last
    // event at 300 s it is max(605, 332) + 60 = 665 s of simulated time. Reaching it raises no
    // error; the report is made from whatever was recorded.
    double matchLength =
        FreeMode() ? 0 : MatchSettings::Length(MatchSettings::Scaled(Settings().Phases, options_.PhaseScale));
    // Long enough for the clock to end everywhere and for the script's last bleed-out to run out.
    double limit = std::max(matchLength + 5, options_.Script.LastEventTime() + 32) + 60;
    size_t next = 0;
    // Must be in order of time: the loop stops at the first event not yet due. Events due in the
    // same frame are applied in list order.
    const auto& events = options_.Script.Events;
    while (now_ < limit) {
        while (next < events.size() && events[next].Time <= now_) Apply(events[next++]);
        PollJoins();
        HoldLocomotion();
        TrackFollowing();
        // MatchOver is asked once the script is used up, so its settling times start no earlier
        // than that. The 31 s after the last event leave room for a knock-down's bleed-out.
        if (next == events.size() && MatchOver() && now_ >= options_.Script.LastEventTime() + 31) break;
        StepAll();
    }

    std::vector<Json> summaries;
    Json out = {{"seed", options_.Seed}, {"clients", options_.Clients}, {"latencyMs", options_.LatencyMs},
                {"jitterMs", options_.JitterMs}, {"phaseScale", options_.PhaseScale}, {"simulatedSeconds", Round(now_)}};
    out["mode"] = FreeMode() ? "Free" : "BattleRoyal";
    Json perClient = Json::array();
    Json refused = Json::array();
    for (int i = 0; i < options_.Clients; ++i) {
        Client& c = *clients_[static_cast<size_t>(i)];
        // A client that left keeps the summary frozen at its departure; one that did not join gets
        // the short form from Summary. Neither goes into the comparison.
        Json summary = c.Left && c.Joined ? c.Frozen : Summary(i);
        perClient.push_back(summary);
        if (c.Joined && !c.Left) summaries.push_back(summary);
        if (!c.Refusal.is_null()) {
            Json entry = {{"client", i}};
            entry.update(c.Refusal);
            refused.push_back(entry);
        }
    }
    out["perClient"] = perClient;
    out["refusedJoins"] = refused;
    out["agreement"] = Agreement(summaries);
    // How far any copy was from its owner at the end of a frame, over the whole match.
    out["following"] = {{"worstGap", Round(worstFollowGap_)}, {"tolerance", FOLLOW_TOLERANCE}};
    // Agreement sees summaries and no gaps, so the follow result is folded into its "all" here.
    out["agreement"]["following"] = worstFollowGap_ <= FOLLOW_TOLERANCE;
    out["agreement"]["all"] = out["agreement"]["all"].get<bool>() && worstFollowGap_ <= FOLLOW_TOLERANCE;
    return out;
}

Json MatchSimulation::Summary(int i) {
    Client& c = *clients_[static_cast<size_t>(i)];
    Json s = {{"client", i}, {"left", c.Left && c.Joined}};
    if (!c.Joined) {
        s["joined"] = false;
        if (!c.Refusal.is_null()) s["joinRefused"] = c.Refusal;
        return s;
    }
    s["joined"] = true;
    s["joinTime"] = Round(c.JoinedAt);
    c.With([&] {
        s["actor"] = RoomClient::LocalActor();
        s["master"] = RoomClient::IsMasterClient();
        s["phases"] = c.Phases;
        M* clock = M::Instance->Get();
        std::string cause = "none";
        Json killer = nullptr;
        if (clock) {
            // Later tests overwrite earlier ones: with more than one flag set, player beats
            // suicide and suicide beats zone.
            if (clock->LocalPlayerDieByZone) cause = "zone";
            if (clock->LocalPlayerDieBySuicide) cause = "suicide";
            if (clock->LocalPlayerDieByPlayer) cause = "player";
            if (clock->LocalPlayerKiller) killer = clock->LocalPlayerKiller->ViewId();
        }
        Json result = {{"victories", c.Victories}, {"defeat", c.Defeat}, {"endBattle", c.EndBattles}};
        if (c.Victories > 0) result["firstVictoryTime"] = Round(c.FirstVictoryTime);
        if (c.Defeat) {
            result["defeatTime"] = Round(c.DefeatTime);
            result["cause"] = cause;
            result["killer"] = killer;
        }
        s["result"] = result;
        s["events"] = c.Events;
        s["zone"] = c.Zone;
        Json characters = Json::array();
        GameCharacterManager* registry = GameCharacterManager::Instance->Get();
        if (registry) {
            s["localCharacter"] = registry->SceneLocalPlayerCharacter ? Json(registry->SceneLocalPlayerCharacter->ViewId()) : Json();
            for (auto& entry : registry->SceneCharacters) {
                Character* ch = entry.Get();
                if (!ch) continue;
                NetworkView* view = ch->Get<NetworkView>();
                characters.push_back({{"viewId", ch->ViewId()}, {"owner", view ? view->OwnerActor() : 0}, {"name", ch->Name},
                                      {"skin", ch->SkinId}, {"parachute", ch->ParachuteId}, {"team", ch->TeamId},
                                      {"health", Round(ch->HealthCurrent)}, {"knockedDown", ch->IsKnockedDown},
                                      {"live", ch->IsLive}});
            }
        }
        // Sorted by view id, because Agreement compares these arrays element by element and
        // clients may list characters in different order.
        std::sort(characters.begin(), characters.end(), [](const Json& a, const Json& b) { return a["viewId"] < b["viewId"]; });
        s["characters"] = characters;
        s["positions"] = Positions();
        s["itemMap"] = ItemMap::Read().ToJson();
    });
    return s;
}

// Reads the current client's scene, so the caller must be inside With. The root's heading is used
// where no rotation system offers a body; pitch is brought into a signed range, 350 becoming -10.
// Status is null without a movement system, and running is tested before moving so that a runner
// is not reported as walking.
Json MatchSimulation::Positions() {
    // Where this client's copy of every character stands, faces and pitches, and whether it walks or runs.
    Json positions = Json::array();
    GameCharacterManager* registry = GameCharacterManager::Instance->Get();
    if (!registry) return positions;
    for (auto& entry : registry->SceneCharacters) {
        Character* ch = entry.Get();
        if (!ch) continue;
        Transform& root = ch->GetTransform();
        Vector3 p = root.Position();
        float heading = root.EulerAngles().y, pitch = 0;
        if (ICharacterRotationSystem* rotation = ch->RotationSystem.Get()) {
            if (Transform* body = rotation->BodyTransform()) heading = body->EulerAngles().y;
            if (Transform* spine = rotation->SpineTransform()) pitch = Math::DeltaAngle(0, spine->LocalEulerAngles().x);
        }
        Json status = nullptr;
        if (ICharacterMovementSystem* movement = ch->MovementSystem.Get())
            status = movement->IsRunning() ? "running" : movement->IsMoving() ? "walking" : "idle";
        positions.push_back({{"viewId", ch->ViewId()}, {"position", {Round(p.x), Round(p.y), Round(p.z)}},
                             {"heading", Round(heading)}, {"pitch", Round(pitch)}, {"status", status}});
    }
    std::sort(positions.begin(), positions.end(), [](const Json& a, const Json& b) { return a["viewId"] < b["viewId"]; });
    return positions;
}

// Compares each character of a with the same view id in b. Distance is the straight line in three
// dimensions: offsets of 0.03 and 0.04 give 0.05, within 0.1. Angles go through DeltaAngle, so
// 359.8 and 0.3 are 0.5 apart and agree.
bool MatchSimulation::PositionsAgree(const Json& a, const Json& b) {
    for (const Json& x : a) {
        auto match = std::find_if(b.begin(), b.end(), [&](const Json& y) { return y["viewId"] == x["viewId"]; });
        // A character one client lacks is the characters section's disagreement.
        if (match == b.end()) continue;
        const Json& y = *match;
        double gap = 0;
        for (size_t k = 0; k < 3; ++k) {
            double d = x["position"][k].get<double>() - y["position"][k].get<double>();
            gap += d * d;
        }
        auto turn = [&](const char* key) {
            return std::fabs(Math::DeltaAngle(x[key].get<float>(), y[key].get<float>()));
        };
        if (std::sqrt(gap) > POSITION_TOLERANCE || turn("heading") > HEADING_TOLERANCE || turn("pitch") > HEADING_TOLERANCE ||
            x["status"] != y["status"])
            return false;
    }
    return true;
}

// Compares the summaries with the first one, section by section. Phase starts, positions and
// angles have tolerances; the other values must be equal as reported. With one summary or none the
// loop does not run, and comparedClients in the result shows that no pair was compared.
Json MatchSimulation::Agreement(const std::vector<Json>& summaries) const {
    bool phases = true, characters = true, deaths = true, items = true, zone = true, positions = true;
    // The zone's stages without their times, which differ by the clocks' travel.
    auto zoneOf = [](const Json& s) {
        Json stages = Json::array();
        for (const Json& stage : s["zone"]) stages.push_back({stage["stage"], stage["centre"], stage["scale"]});
        return stages;
    };
    // A free match has no phases at all.
    const size_t expectedPhases = FreeMode() ? 0 : BR_PHASE_COUNT;
    double tolerance = PHASE_TOLERANCE + 2 * (options_.LatencyMs + options_.JitterMs) / 1000;
    // Pairs of victim and killer, sorted, without times: clients may learn of two deaths in
    // different order and still agree.
    auto deathsOf = [](const Json& s) {
        std::vector<std::pair<int, int>> list;
        for (auto& e : s["events"])
            if (e["kind"] == "death") list.emplace_back(e["character"].get<int>(), e["by"].get<int>());
        std::sort(list.begin(), list.end());
        return list;
    };
    for (size_t i = 1; i < summaries.size(); ++i) {
        const Json& a = summaries[0];
        const Json& b = summaries[i];
        // Phase 0 starts with each client's own scene; the clocks agree from the master's first SyncTime on.
        const Json& pa = a["phases"];
        const Json& pb = b["phases"];
        if (pb.size() != pa.size()) phases = false;
        for (auto& x : pb) {
            if (x["phase"] == 0) continue;
            auto match = std::find_if(pa.begin(), pa.end(), [&](const Json& y) { return y["phase"] == x["phase"]; });
            // An entry without a partner, or ended on one side alone, is a disagreement. Start
            // times are compared, end times are not.
            if (match == pa.end() || x["end"].is_null() != (*match)["end"].is_null()) {
                phases = false;
                continue;
            }
            if (std::fabs(x["start"].get<double>() - (*match)["start"].get<double>()) > tolerance) phases = false;
        }
        if (pa.size() != expectedPhases) phases = false;
        if (a["characters"] != b["characters"]) characters = false;
        if (deathsOf(a) != deathsOf(b)) deaths = false;
        if (a["itemMap"] != b["itemMap"]) items = false;
        if (zoneOf(a) != zoneOf(b)) zone = false;
        if (!PositionsAgree(a["positions"], b["positions"])) positions = false;
    }
    // Holds a lone client to the expected count too, as the loop above does not run for it. The
    // empty test guards summaries[0].
    if (!summaries.empty() && summaries[0]["phases"].size() != expectedPhases) phases = false;
    return {{"phases", phases}, {"characters", characters}, {"deaths", deaths}, {"items", items}, {"zone", zone},
            {"positions", positions}, {"all", phases && characters && deaths && items && zone && positions},
            {"comparedClients", summaries.size()}};
}
