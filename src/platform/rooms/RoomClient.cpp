/*
 * Keeps one client's side of a room service: it decodes bytes from a connection into typed
 * messages, applies them to the room state and the networked objects, and raises events about the
 * outcome. The static methods check the current phase, change the shared Session and send
 * requests, while Session::Pump, registered for the ServiceDrain phase of the frame, does the
 * receiving. Control runs from Connect through the server's Welcome to creating or joining a room,
 * and the answers come back as events, not as return values. Calls and ownership changes that
 * arrive before their view wait in a held list. Offline mode stands in for the connection by
 * treating the local client as master and giving out view ids itself.
 */
#include "platform/rooms/RoomClient.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>

#include "platform/engine/Log.h"
#include "platform/engine/Runtime.h"
#include "platform/engine/SceneLoader.h"
#include "platform/engine/Templates.h"
#include "platform/rooms/NetworkView.h"
#include "platform/rooms/RoomMessage.h"

namespace {
using K = RoomMessage::Kind;
namespace Msg = RoomMessages;

// In seconds of the connection's clock, which Pump compares it with, and not of the frame time
// that Now() gives.
constexpr double PING_INTERVAL = 1.0;
// Counted over all senders together. When the list is full the newest message is dropped and those
// already waiting keep their places.
constexpr size_t MAX_HELD_MESSAGES = 1024;
constexpr int OFFLINE_ACTOR = 1;

// The session owns this through a shared_ptr and views get a weak_ptr, so a view that outlives its
// session can still try to unregister without touching freed memory.
struct ViewRegistry {
    std::map<int, Ref<NetworkView>> Views;
    // Ids of player and room objects destroyed here, so that late calls for them are dropped rather than held.
    std::set<int> Destroyed;
};

// Since is the arrival time by Session::Now, from which the timeout is measured. Sender is kept
// beside the message so that the order per sender can be checked without unpacking it.
struct HeldMessage {
    RoomMessage Message;
    double Since;
    int Sender;
};

// How many network views a template builds; templates do not change after start-up.
int CountViews(const std::string& templateName) {
    // The cache is shared by the whole process, hence the lock. It is not held while the template
    // is built, so two threads may count the same template at once; both then store the same
    // number.
    static std::mutex mutex;
    static std::map<std::string, int> counts;
    {
        std::lock_guard lock(mutex);
        auto it = counts.find(templateName);
        if (it != counts.end()) return it->second;
    }
    // Stays 0 when the template yields no object. That result is cached too, and
    // InstantiateRoomObject refuses a count below 1.
    int count = 0;
    {
        // A scene that never finishes building, so nothing in it wakes.
        Scene scratch("", -1);
        scratch.BeginBuild();
        SceneObject* root = scratch.Instantiate(templateName, Vector3(0), Math::Identity());
        if (root) count = static_cast<int>(root->GetAllInChildren<NetworkView>(true).size());
    }
    std::lock_guard lock(mutex);
    counts[templateName] = count;
    return count;
}
}  // namespace

// Nothing in here is locked, so Pump and the static methods that reach it through S() have to run
// on the same thread.
struct RoomClient::Session {
    RoomConnector Connector;
    std::unique_ptr<RoomConnection> Connection;
    RoomSettings Config;
    std::string Nick;
    std::string User;
    int SerializationPerSecond = 10;
    int SendPerSecond = 20;
    // Seconds a message may wait for its view. At 0 it is dropped by the first retry that does not
    // find the view.
    double HoldTimeout = 3.0;

    ClientState Phase = ClientState::Disconnected;
    std::string Cluster;
    bool Offline = false;
    // Tells a requested close from a lost connection: it selects the reason text and lets Pump
    // finish without first emptying the queue.
    bool DisconnectRequested = false;
    // Set by a Refused message and kept until Closed, where it takes precedence over the reason
    // the connection gives.
    std::string RefusedReason;
    // Server time minus the connection's clock, in seconds. It means nothing until HaveOffset is
    // true.
    double Offset = 0;
    bool HaveOffset = false;
    int PingMs = 0;
    double NextPing = 0;

    std::optional<RoomInfo> Room;
    // Deliberately left alone by CleanupRoom, because OnJoined compares it with the new room's
    // name to decide whether view numbers start again.
    std::string LastRoomName;
    std::string MatchTicket;
    std::shared_ptr<ViewRegistry> Registry = std::make_shared<ViewRegistry>();
    // The part of the next view id that follows the actor's base. It starts at 1, so an actor's
    // base number itself is never given out.
    int NextViewNumber = 1;
    int NextOfflineRoomId = ROOM_OBJECT_VIEW_ID_MIN;
    // What Create has built, so that CleanupRoom can remove it. The references may have gone empty
    // by then.
    std::vector<Ref<SceneObject>> Instantiated;

    std::deque<RoomMessage> Queue;
    // Stops dispatch and retries but not receiving: Pump goes on filling the queue and sending
    // pings.
    bool Paused = false;
    bool LoadingLevel = false;
    std::deque<HeldMessage> Held;
    double NextTick = 0;
    // Storage for the pointer that LocalPlayer returns offline, where there is no player list to
    // point into.
    RoomPlayer OfflinePlayer;

    // Both callbacks capture this session's address, so the subscriptions must not outlive it.
    Subscription DrainSystem;
    Subscription SceneLoaded;

    Session() {
        DrainSystem = Runtime::Current().AddSystem(FramePhase::ServiceDrain, [this] { Pump(); });
        SceneLoaded = Runtime::Current().EventSceneLoaded.Subscribe([this](Scene&) {
            // A scene loaded by other means leaves the pause as it is; only a load begun by
            // RoomClient::LoadLevel ends here.
            if (LoadingLevel) {
                LoadingLevel = false;
                Paused = false;
            }
        });
    }
    ~Session() {
        if (Connection) Connection->Close();
    }

    // Does nothing without a connection, and logs a failure instead of throwing it, so callers
    // cannot tell from here whether the message left.
    template <class M>
    void Send(const M& message, bool reliable = true) {
        if (!Connection) return;
        try {
            auto bytes = RoomMessage::Encode(message);
            // Measured after encoding, since only then is the size known. The throw lands in the
            // catch below, which adds the message's name to the log line.
            if (bytes.size() > RoomMessage::MAX_CLIENT_BYTES)
                throw std::length_error(std::to_string(bytes.size()) + " bytes; the server takes " +
                                        std::to_string(RoomMessage::MAX_CLIENT_BYTES));
            Connection->Send(bytes, reliable);
        } catch (const std::exception& error) {
            Log::Error("RoomClient - could not send {}: {}", M::NAME, error.what());
        }
    }

    double Now() const { return Runtime::Current().UnscaledTime(); }
    bool InRoom() const { return Phase == ClientState::InRoom && Room.has_value(); }
    // Gives 0 when there is no room, a number PlayerEntered does not accept for a player.
    int LocalActor() const { return Offline ? OFFLINE_ACTOR : (Room ? Room->LocalActor : 0); }
    bool IsMaster() const { return Offline || (InRoom() && Room->MasterActor == Room->LocalActor); }

    // The synchronised clock comes first and offline mode falls back to frame time. A result of 0
    // means that no Welcome or Pong has set the offset yet.
    double ServerTime() const {
        if (Connection && HaveOffset) return Connection->Clock() + Offset;
        if (Offline) return Now();
        return 0;
    }

    // Null covers both an unknown id and an entry whose view no longer exists, so callers need one
    // test.
    NetworkView* Find(int viewId) const {
        auto it = Registry->Views.find(viewId);
        return it == Registry->Views.end() ? nullptr : it->second.Get();
    }

    // The order matters: retries follow the queue, so a call held for an object that is
    // instantiated in this frame can run in this frame, and the closing check comes last, so
    // messages that arrived before the connection ended are applied first.
    void Pump() {
        if (Connection) {
            std::vector<std::vector<uint8_t>> received;
            Connection->Poll(received);
            for (auto& bytes : received) {
                std::string error;
                auto message = RoomMessage::Decode(bytes, &error);
                if (!message) {
                    Log::Warning("RoomClient - dropped a malformed message from the server: {}", error);
                    continue;
                }
                // Relies on the order of the Kind values: those below FIRST_SERVER_KIND belong to
                // the client's direction and are not dispatched.
                if (static_cast<uint8_t>(message->Op()) < static_cast<uint8_t>(RoomMessage::FIRST_SERVER_KIND)) {
                    Log::Warning("RoomClient - dropped a client message kind {} from the server", RoomMessage::KindName(message->Op()));
                    continue;
                }
                Queue.push_back(std::move(*message));
            }
            // Pings wait until Welcome has moved the phase past Connecting, so Hello is the first
            // message on a connection.
            if (Phase != ClientState::Disconnected && Phase != ClientState::Connecting && Connection->Clock() >= NextPing) {
                NextPing = Connection->Clock() + PING_INTERVAL;
                Send(Msg::Ping{.ClientClock = Connection->Clock()});
            }
        }
        // Paused is read again before each message because a handler may call LoadLevel. The rest
        // of the queue then waits for the new scene.
        while (!Paused && !Queue.empty()) {
            // Taken off the queue before it is dispatched, so a message that throws is not tried
            // again in the next frame.
            RoomMessage message = std::move(Queue.front());
            Queue.pop_front();
            try {
                Dispatch(message);
            } catch (const std::exception& error) {
                // One message that cannot be applied costs only itself.
                Log::Error("RoomClient - dropped {} from the server: {}", RoomMessage::KindName(message.Op()), error.what());
            }
        }
        if (!Paused) RetryHeld();
        Serialize();
        // After a lost connection a paused client keeps its queue and closes once it has been
        // worked through. A requested disconnect does not wait, and Closed discards what is left.
        if (Connection && Connection->GetState() == RoomConnection::State::Closed && (Queue.empty() || DisconnectRequested))
            Closed();
    }

    // The reason is put together first because it may be read from the connection, which is then
    // released. The event comes last, so a handler finds the client fully disconnected and may
    // call Connect at once.
    void Closed() {
        std::string reason = DisconnectRequested ? "disconnected by the client"
                             : !RefusedReason.empty() ? "refused by the server: " + RefusedReason
                                                      : Connection->CloseReason();
        RefusedReason.clear();
        if (reason.empty()) reason = "the connection was lost";
        Connection.reset();
        Queue.clear();
        CleanupRoom();
        Phase = ClientState::Disconnected;
        HaveOffset = false;
        DisconnectRequested = false;
        Log::Info("RoomClient - disconnected: {}", reason);
        EventDisconnected->Raise(reason);
    }

    // Shared by leaving a room and losing the connection. Objects that were destroyed earlier have
    // empty references and are skipped.
    void CleanupRoom() {
        Room.reset();
        MatchTicket.clear();
        Held.clear();
        Registry->Destroyed.clear();
        for (auto& object : Instantiated)
            if (SceneObject* o = object.Get()) o->GetScene().Destroy(o);
        Instantiated.clear();
    }

    void Dispatch(const RoomMessage& message) {
        // This first switch takes the messages that count with or without a room; its default
        // leads on to the second switch, behind the InRoom check.
        switch (message.Op()) {
        case K::Welcome: {
            auto& m = message.As<Msg::Welcome>();
            Cluster = m.Cluster;
            // A first estimate that leaves out the travel time, so that ServerTime works before
            // the first Pong. A later Welcome on the same connection does not overwrite a measured
            // offset.
            if (!HaveOffset && Connection) {
                Offset = m.ServerTime - Connection->Clock();
                HaveOffset = true;
            }
            Phase = ClientState::ConnectedToMaster;
            EventConnectedToMaster->Raise();
            return;
        }
        case K::Refused: {
            auto& m = message.As<Msg::Refused>();
            Log::Error("RoomClient - the server refused the connection: {}", m.Reason);
            RefusedReason = m.Reason;
            // No event is raised here. Pump finds the connection closed and lets Closed report the
            // stored reason.
            if (Connection) Connection->Close();
            return;
        }
        case K::Pong: {
            auto& m = message.As<Msg::Pong>();
            if (!Connection) return;
            double rtt = Connection->Clock() - m.ClientClock;
            // Written as a negation so that NaN is rejected as well. A negative trip, or one above
            // 60 seconds, leaves the last ping and offset in place.
            if (!(rtt >= 0) || rtt > 60) return;
            PingMs = static_cast<int>(std::lround(rtt * 1000));
            // Takes the reply's travel time as half the round trip. Sent at clock 10.0 and back at
            // 10.2 with server time 500.0, the trip is 0.2, PingMs is 200 and Offset is 500.0 +
            // 0.1 - 10.2 = 489.9, so ServerTime() now reads 500.1.
            Offset = m.ServerTime + rtt / 2 - Connection->Clock();
            HaveOffset = true;
            return;
        }
        case K::JoinedRoom: OnJoined(message.As<Msg::JoinedRoom>()); return;
        case K::OperationFailed: {
            auto& m = message.As<Msg::OperationFailed>();
            // Done before the error code is checked, because even a failure with an unknown code
            // must end Joining; otherwise no further create or join would be accepted.
            if (Phase == ClientState::Joining) Phase = ClientState::ConnectedToMaster;
            // The number comes from the wire, so its range is checked before the cast and handlers
            // do not receive a RoomError outside it.
            if (m.Error < ROOM_ERROR_MIN || m.Error > ROOM_ERROR_MAX) {
                Log::Warning("RoomClient - dropped a failure with unknown reason {}", m.Error);
                return;
            }
            auto code = static_cast<RoomError>(m.Error);
            const std::string& text = m.Text;
            switch (m.Operation) {
            case static_cast<uint8_t>(RoomOperation::CreateRoom): EventCreateRoomFailed->Raise(code, text); return;
            case static_cast<uint8_t>(RoomOperation::JoinRoom): EventJoinRoomFailed->Raise(code, text); return;
            case static_cast<uint8_t>(RoomOperation::JoinRandom): EventJoinRandomFailed->Raise(code, text); return;
            // These three have no failure event; the caller learns of the refusal from the log
            // alone.
            case static_cast<uint8_t>(RoomOperation::Instantiate):
            case static_cast<uint8_t>(RoomOperation::Call):
            case static_cast<uint8_t>(RoomOperation::SetRoomProperties):
                Log::Warning("RoomClient - the server refused: {}", text);
                return;
            default: Log::Warning("RoomClient - a failure of unknown operation {}", m.Operation); return;
            }
        }
        case K::LeftRoom:
            // The room is gone and the phase is back before the event is raised, so a handler may
            // create or join another room directly.
            CleanupRoom();
            Phase = ClientState::ConnectedToMaster;
            EventLeftRoom->Raise();
            return;
        default: break;
        }
        if (!InRoom()) return;  // left over from a room this client has left
        switch (message.Op()) {
        case K::PlayerEntered: {
            auto& m = message.As<Msg::PlayerEntered>();
            int actor = m.Actor;
            if (actor <= 0) return;
            RoomPlayer player{actor, m.Nickname, m.UserId, false, false};
            auto& players = Room->Players;
            // A player who comes back takes over the old entry, which clears IsInactive. A new one
            // is inserted by actor number, which needs the list in ascending order: with 1 and 4
            // present, actor 3 goes before 4.
            auto it = std::find_if(players.begin(), players.end(), [&](auto& p) { return p.ActorNumber == actor; });
            if (it != players.end())
                *it = player;
            else
                players.insert(std::upper_bound(players.begin(), players.end(), actor,
                                                [](int a, const RoomPlayer& p) { return a < p.ActorNumber; }),
                               player);
            EventPlayerEntered->Raise(player);
            return;
        }
        case K::PlayerLeft: {
            auto& m = message.As<Msg::PlayerLeft>();
            auto& players = Room->Players;
            auto it = std::find_if(players.begin(), players.end(), [&](auto& p) { return p.ActorNumber == m.Actor; });
            if (it == players.end()) return;
            // Copied first, because erasing the entry would leave the event without a valid player
            // to pass on.
            RoomPlayer player = *it;
            // An inactive player stays in the list and keeps the actor number, while any other
            // leaver is removed.
            if (m.BecameInactive) {
                it->IsInactive = true;
                player.IsInactive = true;
            } else {
                players.erase(it);
            }
            EventPlayerLeft->Raise(player);
            return;
        }
        case K::MasterSwitched: {
            Room->MasterActor = message.As<Msg::MasterSwitched>().Master;
            const RoomPlayer* master = Room->Find(Room->MasterActor);
            // A master who is not in the player list is still announced, with nothing but the
            // actor number filled in. The copy also keeps the handler's argument valid if the
            // player list changes.
            RoomPlayer copy = master ? *master : RoomPlayer{Room->MasterActor, "", "", false, false};
            EventMasterSwitched->Raise(copy);
            return;
        }
        case K::RemoteCall: Deliver(message, message.As<Msg::RemoteCall>().Sender); return;
        case K::OwnershipChanged: Deliver(message, message.As<Msg::OwnershipChanged>().Sender); return;
        case K::Instantiated: OnInstantiated(message.As<Msg::Instantiated>()); return;
        case K::Destroyed: {
            NetworkView* view = Find(message.As<Msg::Destroyed>().ViewId);
            if (!view) return;
            // The message may name a view on a child, so the whole instantiated object is removed.
            // A view without an instantiation root stands for its own object.
            SceneObject* root = view->InstantiationRoot();
            if (!root) root = &view->Owner();
            root->GetScene().Destroy(root);
            return;
        }
        case K::StreamUpdate: {
            auto& m = message.As<Msg::StreamUpdate>();
            NetworkView* view = Find(m.ViewId);
            // An update for an unknown view is dropped and not held, since streams are sent again
            // tick by tick. One for a view that is ours is ignored too, because its state is
            // decided here.
            if (!view || view->IsMine()) return;
            ViewStream stream = ViewStream::ForReading(m.Values);
            // The message does not say whether its sender was master, so that is judged by the
            // room's master at arrival, whereas a remote call carries the answer with it.
            CallInfo info{m.Sender, m.Sender == Room->MasterActor, true, m.SentTime, m.ViewId};
            view->Serialize(stream, info);
            return;
        }
        case K::Event: {
            auto& m = message.As<Msg::Event>();
            EventReceived->RaiseFor(
                [&] { return fmt::format("RoomClient::EventReceived - event {} from actor {}", m.Code, m.Sender); }, m.Code,
                m.Content, m.Sender);
            return;
        }
        case K::RoomProperties: {
            auto& m = message.As<Msg::RoomProperties>();
            auto& props = Room->Options.Properties;
            for (auto& [key, value] : m.Changed) {
                // Null is the wire's way of removing a key. The event receives the table with its
                // nulls, so handlers can tell a removal from a change.
                if (value.IsNull())
                    props.erase(key);
                else
                    props[key] = value;
            }
            EventRoomPropertiesChanged->Raise(m.Changed);
            return;
        }
        case K::RoomFlags: {
            auto& m = message.As<Msg::RoomFlags>();
            Room->Options.Open = m.Open;
            Room->Options.Visible = m.Visible;
            return;
        }
        default: Log::Warning("RoomClient - unexpected {} from the server", RoomMessage::KindName(message.Op())); return;
        }
    }

    void OnJoined(const Msg::JoinedRoom& m) {
        const auto& actors = m.Actors;
        const auto& nicks = m.Nicknames;
        const auto& ids = m.UserIds;
        const auto& inactive = m.Inactive;
        // The four lists are parallel: entry i of each describes the same player. The loop below
        // indexes all of them by the length of the actor list, so unequal lengths are rejected
        // before any state changes.
        if (nicks.size() != actors.size() || ids.size() != actors.size() || inactive.size() != actors.size()) {
            Log::Error("RoomClient - dropped a JoinedRoom whose player lists differ in length");
            return;
        }
        RoomInfo info;
        info.Name = m.Name;
        info.LocalActor = m.LocalActor;
        info.MasterActor = m.MasterActor;
        info.Options.Properties = m.Properties;
        info.Options.ListedProperties = m.ListedProperties;
        info.Options.MaxPlayers = m.MaxPlayers;
        info.Options.Visible = m.Visible;
        info.Options.Open = m.Open;
        info.Options.RemoveLeaversObjects = m.RemoveLeaversObjects;
        info.Options.ShareUserIds = m.ShareUserIds;
        info.Options.KeepLeavers = m.KeepLeavers;
        info.ExpectedUsers = m.ExpectedUsers;
        for (size_t i = 0; i < actors.size(); ++i)
            info.Players.push_back(RoomPlayer{actors[i], nicks[i], ids[i], inactive[i] != 0, actors[i] == info.LocalActor});
        // Another room starts view numbers at 1, while the same room goes on counting, so that ids
        // from the earlier stay are not given out twice. After five ids and a return to the same
        // room the next number is 6.
        if (info.Name != LastRoomName) NextViewNumber = 1;
        LastRoomName = info.Name;
        Room = std::move(info);
        MatchTicket = m.MatchTicket;
        Phase = ClientState::InRoom;
        // CleanupRoom clears this set before it destroys objects, and their views may add ids as
        // they unregister, so it is emptied again for the new room.
        Registry->Destroyed.clear();
        // Makes the first stream due at once, and not at a time left over from an earlier room.
        NextTick = Now();
        EventJoinedRoom->Raise();
    }

    // Calls and ownership changes go to their view; one for a view that does
    // not exist yet waits, and so does everything later from the same sender.
    void Deliver(const RoomMessage& m, int sender) {
        bool senderWaiting = std::any_of(Held.begin(), Held.end(), [&](auto& h) { return h.Sender == sender; });
        if (!senderWaiting && TryDeliver(m)) return;
        int viewId = AddressedView(m);
        // Destroyed is consulted only for ids from ROOM_OBJECT_VIEW_ID_MIN upwards; lower ones are
        // held even when recorded there. With an earlier message of the sender still waiting, this
        // one joins the list regardless and is sorted out by RetryHeld.
        if (!senderWaiting && viewId >= ROOM_OBJECT_VIEW_ID_MIN && Registry->Destroyed.count(viewId)) {
            Log::Warning("RoomClient - dropped {} for view {}, which was destroyed", RoomMessage::KindName(m.Op()), viewId);
            return;
        }
        if (Held.size() >= MAX_HELD_MESSAGES) {
            Log::Warning("RoomClient - dropped {} for view {}: too many messages wait for their views", RoomMessage::KindName(m.Op()), viewId);
            return;
        }
        Held.push_back(HeldMessage{m, Now(), sender});
    }

    // The view a remote call or an ownership change is for.
    static int AddressedView(const RoomMessage& m) {
        if (auto* call = m.Get<Msg::RemoteCall>()) return call->ViewId;
        // Deliver is called for these two kinds only, so what is not a remote call is an ownership
        // change.
        return m.As<Msg::OwnershipChanged>().ViewId;
    }

    // False means just that the view is missing, which is the one case worth waiting for. Once the
    // view has been given the message the result is true, whatever its handler does with it.
    bool TryDeliver(const RoomMessage& message) {
        NetworkView* view = Find(AddressedView(message));
        if (!view) return false;
        if (auto* change = message.Get<Msg::OwnershipChanged>()) {
            view->SetOwner(change->Owner);
            return true;
        }
        auto& m = message.As<Msg::RemoteCall>();
        CallInfo info{m.Sender, m.ByMaster, m.ByOwner, m.SentTime, m.ViewId};
        view->RunCall(m.Method, m.Arguments, info);
        return true;
    }

    // One pass in order of arrival; waiting collects the senders whose earlier message is still
    // stuck. With A1, B1 and A2 held and no view for A1, B1 can be delivered, but A2 stays even if
    // its own view exists.
    void RetryHeld() {
        std::set<int> waiting;
        double now = Now();
        // The index moves on only when a message stays, since erasing brings the next one to the
        // same place. Paused is tested each time because a delivered call may start loading a
        // level.
        for (size_t i = 0; i < Held.size() && !Paused;) {
            HeldMessage& held = Held[i];
            if (waiting.count(held.Sender)) {
                ++i;
                continue;
            }
            if (TryDeliver(held.Message)) {
                Held.erase(Held.begin() + static_cast<long>(i));
                continue;
            }
            // With a timeout of 3.0 a message that arrived at 10.0 is dropped by the first retry
            // at or after 13.0. Its sender is not marked as waiting, so that sender's next message
            // gets its chance in this same pass.
            if (now - held.Since >= HoldTimeout) {
                const RoomMessage& m = held.Message;
                auto* call = m.Get<Msg::RemoteCall>();
                Log::Warning("RoomClient - dropped {} {}for view {} from actor {}: no such view after {} s",
                             RoomMessage::KindName(m.Op()), call ? "\"" + call->Method + "\" " : std::string(),
                             AddressedView(m), held.Sender, HoldTimeout);
                Held.erase(Held.begin() + static_cast<long>(i));
                continue;
            }
            waiting.insert(held.Sender);
            ++i;
        }
    }

    void OnInstantiated(const Msg::Instantiated& m) {
        const std::string& templateName = m.Template;
        if (!Templates::Has(templateName)) {
            Log::Error("RoomClient - dropped the instantiation of unknown template \"{}\"", templateName);
            return;
        }
        const auto& ids = m.ViewIds;
        // Checked before anything is built: a single id already in use rejects the whole object,
        // so no object comes up with part of its views networked.
        for (int id : ids)
            if (Find(id)) {
                Log::Error("RoomClient - dropped the instantiation of \"{}\": view {} exists already", templateName, id);
                return;
            }
        int creator = m.Creator;
        // The third value says whether the owner sent it: either the creator did, or it is a room
        // object, which has creator 0, and the master did.
        CallInfo stamp{m.Sender, m.ByMaster, m.Sender == creator || (creator == 0 && m.ByMaster), m.SentTime, 0};
        Create(templateName, m.Position, m.Rotation, m.Data, creator, stamp,
               [&](size_t count) {
                   // A mismatch is logged but the object is still built. Create gives 0 to views
                   // beyond the list and ignores surplus ids.
                   if (count != ids.size())
                       Log::Error("RoomClient - \"{}\" has {} views but its instantiation carries {} ids", templateName,
                                  count, ids.size());
                   return std::vector<int>(ids.begin(), ids.end());
               });
    }

    // Builds a networked object; `ids` gives the view ids for the number of views the template has.
    SceneObject* Create(const std::string& templateName, const Vector3& position, const Quaternion& rotation,
                        const WireArray& data, int creator, const CallInfo& stamp,
                        const std::function<std::vector<int>(size_t)>& ids) {
        SceneObject* object = nullptr;
        try {
            object = Runtime::Current().ActiveScene().Instantiate(
                templateName, position, rotation, nullptr, [&](SceneObject& root) {
                    // Ids are paired with views by position in this list, so the creating client
                    // and the receiving ones must build the template with its views in the same
                    // order.
                    auto views = root.GetAllInChildren<NetworkView>(true);
                    std::vector<int> assigned = ids(views.size());
                    for (size_t i = 0; i < views.size(); ++i)
                        views[i]->SetNetworkIdentity(i < assigned.size() ? assigned[i] : 0, creator, creator, data, &root, stamp);
                });
        } catch (const std::exception& error) {
            // Callers see null for a failed build and send nothing to the server for it.
            Log::Error("RoomClient - could not instantiate \"{}\": {}", templateName, error.what());
            return nullptr;
        }
        if (object) Instantiated.emplace_back(object);
        return object;
    }

    void Serialize() {
        if (!InRoom() || SerializationPerSecond <= 0) return;
        double now = Now();
        // The small tolerance keeps rounding from putting off by a whole frame a tick that is due
        // right now.
        if (now + 1e-9 < NextTick) return;
        double period = 1.0 / SerializationPerSecond;
        // A small delay keeps the beat, a long one restarts it, so missed ticks are not made up in
        // a burst. At 10 per second with NextTick 5.00, running at 5.03 gives 5.10, while running
        // at 5.25 gives 5.35.
        NextTick = now - NextTick > period ? now + period : NextTick + period;
        // The ids are copied because a view's Serialize may create or destroy views and so change
        // the map during the loop. Find then looks each one up again.
        std::vector<int> ids;
        for (auto& [id, view] : Registry->Views)
            if (view) ids.push_back(id);
        for (int id : ids) {
            NetworkView* view = Find(id);
            if (!view || !view->HasObservers() || !view->IsMine()) continue;
            ViewStream stream = ViewStream::ForWriting();
            CallInfo info{Room->LocalActor, IsMaster(), true, ServerTime(), id};
            view->Serialize(stream, info);
            // Sent unreliably, as a later update replaces a lost one. A view that wrote nothing
            // costs no message.
            if (!stream.Values().empty()) Send(Msg::Stream{.ViewId = id, .Values = stream.Values(), .SentTime = ServerTime()}, false);
        }
    }
};

namespace {
PerClient<RoomClient::Session> session;
}

PerClient<Event<>> RoomClient::EventConnectedToMaster;
PerClient<Event<const std::string&>> RoomClient::EventDisconnected;
PerClient<Event<>> RoomClient::EventJoinedRoom;
PerClient<Event<>> RoomClient::EventLeftRoom;
PerClient<Event<RoomError, const std::string&>> RoomClient::EventJoinRandomFailed;
PerClient<Event<RoomError, const std::string&>> RoomClient::EventJoinRoomFailed;
PerClient<Event<RoomError, const std::string&>> RoomClient::EventCreateRoomFailed;
PerClient<Event<const RoomPlayer&>> RoomClient::EventPlayerEntered;
PerClient<Event<const RoomPlayer&>> RoomClient::EventPlayerLeft;
PerClient<Event<const RoomPlayer&>> RoomClient::EventMasterSwitched;
PerClient<Event<const WireTable&>> RoomClient::EventRoomPropertiesChanged;
PerClient<Event<uint8_t, const WireValue&, int>> RoomClient::EventReceived;

RoomClient::Session& RoomClient::S() { return *session; }

// Has to be set before Connect, which refuses to run without it.
void RoomClient::SetConnector(RoomConnector connector) { S().Connector = std::move(connector); }
// A live reference. Connect copies the version and region into Hello, so changes made while
// connected reach the server with the next connection.
RoomSettings& RoomClient::Settings() { return S().Config; }
// The server learns the nickname from Hello, so a change during a connection is not sent until the
// next Connect. Offline it shows in the next LocalPlayer call.
void RoomClient::SetNickname(const std::string& nickname) { S().Nick = nickname; }
const std::string& RoomClient::Nickname() { return S().Nick; }
void RoomClient::SetUserId(const std::string& userId) { S().User = userId; }
const std::string& RoomClient::UserId() { return S().User; }
// Clamping turns 0 into 1 and 500 into 100, so streams cannot be switched off through this setter.
void RoomClient::SetSerializationRate(int perSecond) { S().SerializationPerSecond = std::clamp(perSecond, 1, 100); }
int RoomClient::SerializationRate() { return S().SerializationPerSecond; }
void RoomClient::SetSendRate(int perSecond) { S().SendPerSecond = std::clamp(perSecond, 1, 100); }
int RoomClient::SendRate() { return S().SendPerSecond; }
void RoomClient::SetHoldTimeout(double seconds) { S().HoldTimeout = std::max(0.0, seconds); }

// True means that a connection object exists and Hello was passed to it. Whether the server
// accepts is reported later, by EventConnectedToMaster or EventDisconnected.
bool RoomClient::Connect() {
    Session& s = S();
    if (s.Offline) {
        Log::Error("RoomClient::Connect - leave offline mode first");
        return false;
    }
    if (s.Connection) {
        Log::Warning("RoomClient::Connect - already connected or connecting");
        return false;
    }
    if (!s.Connector) {
        Log::Error("RoomClient::Connect - no room service is configured");
        return false;
    }
    s.Connection = s.Connector();
    if (!s.Connection) {
        Log::Error("RoomClient::Connect - the room service is not reachable");
        return false;
    }
    s.Phase = ClientState::Connecting;
    // Makes a ping due as soon as Welcome has ended the Connecting phase, which soon replaces the
    // rough first offset.
    s.NextPing = 0;
    s.Send(Msg::Hello{.AppVersion = s.Config.AppVersion,
                      .Nickname = s.Nick,
                      .UserId = s.User,
                      .Region = s.Config.Region,
                      .ProtocolVersion = ROOM_PROTOCOL_VERSION});
    return true;
}

// Only asks for the close. The connection object remains until Pump sees it closed, so a Connect
// called right afterwards is refused; wait for EventDisconnected.
void RoomClient::Disconnect() {
    Session& s = S();
    if (!s.Connection) return;
    s.DisconnectRequested = true;
    s.Connection->Close();
}

bool RoomClient::IsConnected() { return S().Connection && S().Phase != ClientState::Disconnected && S().Phase != ClientState::Connecting; }
// Narrower than IsConnected: while Joining or Leaving the client is connected, but no new room
// request would be accepted.
bool RoomClient::IsConnectedAndReady() {
    auto phase = S().Phase;
    return S().Connection && (phase == ClientState::ConnectedToMaster || phase == ClientState::InRoom);
}
RoomClient::ClientState RoomClient::State() { return S().Phase; }
double RoomClient::ServerTime() { return S().ServerTime(); }
int RoomClient::Ping() { return S().PingMs; }
std::string RoomClient::CloudRegion() { return S().Config.Region; }
std::string RoomClient::CurrentCluster() { return S().Cluster; }
uint64_t RoomClient::BytesSent() { return S().Connection ? S().Connection->BytesSent() : 0; }
uint64_t RoomClient::BytesReceived() { return S().Connection ? S().Connection->BytesReceived() : 0; }

bool RoomClient::CreateRoom(const std::string& name, const RoomOptions& options, const std::vector<std::string>& expectedUsers) {
    Session& s = S();
    if (s.Phase != ClientState::ConnectedToMaster) {
        Log::Error("RoomClient::CreateRoom - not on the master server");
        return false;
    }
    // Joining blocks a second request until JoinedRoom or OperationFailed arrives. The true
    // returned below says that the request was made, not that the room exists.
    s.Phase = ClientState::Joining;
    s.Send(Msg::CreateRoom{.Name = name,
                           .MaxPlayers = options.MaxPlayers,
                           .Visible = options.Visible,
                           .Open = options.Open,
                           .RemoveLeaversObjects = options.RemoveLeaversObjects,
                           .ShareUserIds = options.ShareUserIds,
                           .KeepLeavers = options.KeepLeavers,
                           .Properties = options.Properties,
                           .ListedProperties = options.ListedProperties,
                           .ExpectedUsers = expectedUsers});
    return true;
}

bool RoomClient::JoinRoom(const std::string& name) {
    Session& s = S();
    // Also refuses while in a room, so moving to another one takes LeaveRoom first and then
    // waiting for EventLeftRoom.
    if (s.Phase != ClientState::ConnectedToMaster) {
        Log::Error("RoomClient::JoinRoom - not on the master server");
        return false;
    }
    s.Phase = ClientState::Joining;
    s.Send(Msg::JoinRoom{.Name = name});
    return true;
}

bool RoomClient::JoinRandomRoom(const WireTable& filter, uint8_t expectedMaxPlayers, MatchmakingMode mode,
                                const std::vector<std::string>& expectedUsers) {
    Session& s = S();
    if (s.Phase != ClientState::ConnectedToMaster) {
        Log::Error("RoomClient::JoinRandomRoom - not on the master server");
        return false;
    }
    s.Phase = ClientState::Joining;
    s.Send(Msg::JoinRandom{.Filter = filter,
                           .ExpectedMaxPlayers = expectedMaxPlayers,
                           .Mode = static_cast<uint8_t>(mode),
                           .ExpectedUsers = expectedUsers});
    return true;
}

bool RoomClient::LeaveRoom(bool becomeInactive) {
    Session& s = S();
    if (!s.InRoom()) return false;
    // From here InRoom is false, so in-room messages are ignored and no calls go out, but the
    // room's objects stay until the server's LeftRoom brings CleanupRoom.
    s.Phase = ClientState::Leaving;
    s.Send(Msg::LeaveRoom{.BecomeInactive = becomeInactive});
    return true;
}

bool RoomClient::InRoom() { return S().InRoom(); }
const std::string& RoomClient::MatchTicket() { return S().MatchTicket; }

// Points into the session. The pointer goes stale when the room is left or the connection closes,
// so it should not be stored.
const RoomInfo* RoomClient::CurrentRoom() { return S().InRoom() ? &*S().Room : nullptr; }

const RoomPlayer* RoomClient::LocalPlayer() {
    Session& s = S();
    if (s.Offline) {
        // Filled again on each call, so a changed nickname or user id shows, while the address
        // stays the same.
        s.OfflinePlayer = RoomPlayer{OFFLINE_ACTOR, s.Nick, s.User, false, true};
        return &s.OfflinePlayer;
    }
    return s.InRoom() ? s.Room->Find(s.Room->LocalActor) : nullptr;
}

const RoomPlayer* RoomClient::MasterClient() {
    Session& s = S();
    if (s.Offline) return LocalPlayer();
    return s.InRoom() ? s.Room->Find(s.Room->MasterActor) : nullptr;
}

bool RoomClient::IsMasterClient() { return S().IsMaster(); }

// Applied here before the server has answered, so a read right after this call sees the new
// values. No event is raised by this method itself.
void RoomClient::SetRoomProperties(const WireTable& changed) {
    Session& s = S();
    if (!s.InRoom()) return;
    for (auto& [key, value] : changed) {
        if (value.IsNull())
            s.Room->Options.Properties.erase(key);
        else
            s.Room->Options.Properties[key] = value;
    }
    s.Send(Msg::SetRoomProperties{.Changed = changed});
}

void RoomClient::SetRoomOpen(bool open) {
    Session& s = S();
    if (!s.InRoom()) return;
    // Takes effect locally at once; a RoomFlags message from the server later overwrites both this
    // flag and Visible.
    s.Room->Options.Open = open;
    s.Send(Msg::SetRoomOpen{.Open = open});
}

void RoomClient::SetRoomVisible(bool visible) {
    Session& s = S();
    if (!s.InRoom()) return;
    s.Room->Options.Visible = visible;
    s.Send(Msg::SetRoomVisible{.Visible = visible});
}

bool RoomClient::SetOfflineMode(bool offline) {
    Session& s = S();
    // Asking for the mode already in force succeeds without touching the id counters, even while
    // connected.
    if (offline == s.Offline) return true;
    if (offline && s.Connection) {
        Log::Error("RoomClient::SetOfflineMode - disconnect first");
        return false;
    }
    s.Offline = offline;
    s.NextViewNumber = 1;
    s.NextOfflineRoomId = ROOM_OBJECT_VIEW_ID_MIN;
    return true;
}

bool RoomClient::OfflineMode() { return S().Offline; }

// Builds the object here at once and tells the server afterwards, so the caller can use the result
// without waiting and a failed build is never announced.
SceneObject* RoomClient::Instantiate(const std::string& templateName, const Vector3& position, const Quaternion& rotation,
                                     uint8_t group, WireArray data) {
    Session& s = S();
    if (!s.Offline && !s.InRoom()) {
        Log::Error("RoomClient::Instantiate - \"{}\" needs a room or offline mode", templateName);
        return nullptr;
    }
    int actor = s.LocalActor();
    // Kept outside the callback, which runs during the build, because the message below needs the
    // same ids.
    std::vector<int> ids;
    bool exhausted = false;
    CallInfo stamp{actor, s.IsMaster(), true, s.ServerTime(), 0};
    SceneObject* object = s.Create(templateName, position, rotation, data, actor, stamp, [&](size_t count) {
        for (size_t i = 0; i < count; ++i) {
            // Numbers stay below VIEW_IDS_PER_ACTOR so that an id cannot run into the next actor's
            // range. When they run out, 0 keeps the list as long as the views.
            if (s.NextViewNumber >= VIEW_IDS_PER_ACTOR) {
                exhausted = true;
                ids.push_back(0);
                continue;
            }
            // If VIEW_IDS_PER_ACTOR were 1000, actor 3's fifth view would get 3 * 1000 + 5 = 3005.
            // Clients can thus choose ids without asking the server.
            ids.push_back(actor * VIEW_IDS_PER_ACTOR + s.NextViewNumber++);
        }
        return ids;
    });
    if (!object) return nullptr;
    if (exhausted) {
        Log::Error("RoomClient::Instantiate - actor {} has used up its view ids; \"{}\" stays local", actor, templateName);
        return object;
    }
    // An object without views has no id by which others could address it, so it stays local.
    if (!s.Offline && !ids.empty()) {
        s.Send(Msg::Instantiate{.Template = templateName,
                                .Position = position,
                                .Rotation = rotation,
                                .Group = group,
                                .Data = std::move(data),
                                .ViewIds = std::vector<int32_t>(ids.begin(), ids.end()),
                                .SentTime = s.ServerTime()});
    }
    return object;
}

// Online this returns null even when the request went out: it carries a view count instead of ids,
// and the object is built when an Instantiated message arrives. Offline the finished object is
// returned.
SceneObject* RoomClient::InstantiateRoomObject(const std::string& templateName, const Vector3& position,
                                               const Quaternion& rotation, uint8_t group, WireArray data) {
    Session& s = S();
    if (!s.IsMaster()) {
        Log::Error("RoomClient::InstantiateRoomObject - only the master client creates room objects (\"{}\")", templateName);
        return nullptr;
    }
    if (!Templates::Has(templateName)) {
        Log::Error("RoomClient::InstantiateRoomObject - no template named \"{}\"", templateName);
        return nullptr;
    }
    if (s.Offline) {
        // Creator 0 marks a room object. If the id range runs out the list ends early, and Create
        // gives the remaining views 0.
        return s.Create(templateName, position, rotation, data, 0, CallInfo{OFFLINE_ACTOR, true, true, s.ServerTime(), 0}, [&](size_t count) {
            std::vector<int> ids;
            for (size_t i = 0; i < count && s.NextOfflineRoomId <= ROOM_OBJECT_VIEW_ID_MAX; ++i) ids.push_back(s.NextOfflineRoomId++);
            return ids;
        });
    }
    // The server is told how many views the object has before one exists here, so they are counted
    // on a scratch copy.
    int count = CountViews(templateName);
    if (count < 1 || count > MAX_VIEWS_PER_OBJECT) {
        Log::Error("RoomClient::InstantiateRoomObject - \"{}\" has {} network views", templateName, count);
        return nullptr;
    }
    s.Send(Msg::InstantiateRoomObject{.Template = templateName,
                                      .Position = position,
                                      .Rotation = rotation,
                                      .Group = group,
                                      .Data = std::move(data),
                                      .ViewCount = count,
                                      .SentTime = s.ServerTime()});
    return nullptr;
}

void RoomClient::Destroy(SceneObject* object) {
    if (!object) return;
    Session& s = S();
    NetworkView* view = object->GetInChildren<NetworkView>(true);
    if (view && view->IsNetworkInstantiated() && s.InRoom()) {
        // Either the owner or the creator may destroy a networked object. For others the object
        // stays as it is, here and in the room.
        if (!view->IsMine() && view->CreatorActor() != s.LocalActor()) {
            Log::Error("RoomClient::Destroy - This client does not own this object (view {})", view->ViewId());
            return;
        }
        // Sent before the local destruction, while the view and its id can still be read.
        s.Send(Msg::Destroy{.ViewId = view->ViewId()});
    }
    // Passing a child with a networked view removes the whole instantiated object, the same extent
    // that a Destroyed message removes on other clients.
    SceneObject* root = view && view->InstantiationRoot() ? view->InstantiationRoot() : object;
    root->GetScene().Destroy(root);
}

NetworkView* RoomClient::FindView(int viewId) { return S().Find(viewId); }

// Raises nothing locally, whoever the recipients are. The reliable flag goes out as a field of the
// message and also decides how this client sends it.
void RoomClient::SendEvent(uint8_t code, const WireValue& content, Recipients to, bool reliable) {
    Session& s = S();
    if (!s.InRoom()) return;
    s.Send(Msg::SendEvent{.Code = code,
                          .Content = content,
                          .To = static_cast<uint8_t>(to.To),
                          .TargetActor = to.Actor,
                          .Reliable = reliable,
                          .SentTime = s.ServerTime()},
           reliable);
}

bool RoomClient::LoadLevel(const std::string& sceneName) {
    Session& s = S();
    // Checked before pausing, because dispatch resumes only when a scene has been loaded.
    if (!SceneLoader::Exists(sceneName)) {
        Log::Error("RoomClient::LoadLevel - no scene named \"{}\"", sceneName);
        return false;
    }
    // Paused before the load starts, so messages meant for the new scene are not applied to the
    // old one.
    s.Paused = true;
    s.LoadingLevel = true;
    return SceneLoader::LoadScene(sceneName);
}

bool RoomClient::IsDispatching() { return !S().Paused; }

std::weak_ptr<void> RoomClient::RegisterView(NetworkView& view) {
    Session& s = S();
    auto& slot = s.Registry->Views[view.ViewId()];
    // An entry that is new, empty or already this view's may be taken. If another live view holds
    // the id, the empty pointer returned makes a later UnregisterView do nothing.
    if (slot && slot.Get() != &view) {
        Log::Error("RoomClient - view id {} is taken; \"{}\" is not networked", view.ViewId(), view.Owner().Name());
        return {};
    }
    slot = Ref<NetworkView>(&view);
    // The id is in use again, so calls for it should no longer count as late.
    s.Registry->Destroyed.erase(view.ViewId());
    return std::static_pointer_cast<void>(s.Registry);
}

void RoomClient::UnregisterView(const std::weak_ptr<void>& registry, NetworkView& view) {
    auto shared = std::static_pointer_cast<ViewRegistry>(registry.lock());
    // The session that issued this pointer is gone, or registration was refused, so there is no
    // entry to remove.
    if (!shared) return;
    auto it = shared->Views.find(view.ViewId());
    // Removes the entry if it is this view's or its reference has already gone empty, as it may
    // while the view is being destroyed. A different live view under the same id keeps its place.
    if (it != shared->Views.end() && (it->second.Get() == &view || !it->second)) {
        shared->Views.erase(it);
        shared->Destroyed.insert(view.ViewId());
    }
}

void RoomClient::SendCall(NetworkView& view, const std::string& name, Recipients to, Keep keep, WireArray args) {
    Session& s = S();
    if (!s.InRoom()) return;
    if (view.ViewId() <= 0) {
        Log::Error("RoomClient - call \"{}\" on a view without an id", name);
        return;
    }
    // A call addressed to this very client needs no server and simply runs below.
    bool toSelfAlone = to.To == Recipients::Kind::Player && to.Actor == s.LocalActor();
    if (!toSelfAlone)
        s.Send(Msg::Call{.ViewId = view.ViewId(),
                         .Method = name,
                         .To = static_cast<uint8_t>(to.To),
                         .TargetActor = to.Actor,
                         .Kept = keep == Keep::ForLateJoiners,
                         .Arguments = args,
                         .SentTime = s.ServerTime()});
    // Runs at once, without waiting for the server, and after the send, so calls made by the
    // handler go out behind this one.
    if (to.Includes(s.LocalActor())) view.RunCall(name, args, CallInfo{s.LocalActor(), s.IsMaster(), view.IsMine(), s.ServerTime(), view.ViewId()});
}

// Only a request: the view's owner changes here when OwnershipChanged comes back and TryDeliver
// applies it.
void RoomClient::SendOwnership(NetworkView& view, int actor) {
    Session& s = S();
    if (!s.InRoom()) return;
    s.Send(Msg::TransferOwnership{.ViewId = view.ViewId(), .Owner = actor});
}

int RoomClient::LocalActor() { return S().LocalActor(); }
int RoomClient::MasterActor() {
    Session& s = S();
    if (s.Offline) return OFFLINE_ACTOR;
    // Outside a room the answer is 0, which is no player's actor number.
    return s.InRoom() ? s.Room->MasterActor : 0;
}
bool RoomClient::IsActorInRoom(int actor) {
    Session& s = S();
    if (!s.InRoom()) return false;
    const RoomPlayer* player = s.Room->Find(actor);
    // Inactive players are still in the list but do not count as present.
    return player && !player->IsInactive;
}
