/*
 * Records what a networked object receives, so that tests can compare it across clients. Remote
 * calls arrive through the handlers bound in OnCreate, and stream updates through StreamState,
 * which serves both the sending and the receiving side. Calls, Samples and Events belong to one
 * probe, while Journal is shared by the probes of a client and so keeps the order between them.
 * RegisterContent has to run before the templates and scenes are used by name.
 */
#include "support/RoomProbe.h"

#include <mutex>
#include <stdexcept>

#include "platform/engine/SceneLoader.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Templates.h"
#include "platform/rooms/RoomClient.h"

PerClient<std::vector<std::string>> RoomProbe::Journal;

void RoomProbe::OnCreate() {
    NetworkView* view = View();
    view->Register(NOTE_CALL, this, &RoomProbe::OnNote);
    view->Register(HIT_CALL, this, &RoomProbe::OnHit);
    view->Register(SEQ_CALL, this, &RoomProbe::OnSeq);
    view->Register(ANY_CALL, this, &RoomProbe::OnAny);
    view->Observe(this);
    // The handler captures this, so its subscription is held in a member of the probe.
    events_ = RoomClient::EventReceived->Subscribe(
        [this](uint8_t code, const WireValue& content, int sender) { Events.push_back(Received{code, content, sender}); });
}

// Journals first, so a "throw:" note leaves a Journal entry but none in Calls. Only a leading
// prefix counts: "load:RoomsMatch" loads "RoomsMatch".
void RoomProbe::OnNote(const CallInfo& info, std::string text) {
    Journal->push_back(std::to_string(info.ViewId) + ":Note:" + text);
    // "load:<scene>" loads that scene through the room client, as a match start does.
    if (text.rfind("load:", 0) == 0) RoomClient::LoadLevel(text.substr(5));
    // "throw:<message>" fails as a faulty handler would, after being written down.
    if (text.rfind("throw:", 0) == 0) throw std::runtime_error(text.substr(6));
    Calls.push_back(Call{"Note", std::move(text), 0, 0, info});
}

void RoomProbe::OnHit(const CallInfo& info, int attacker, float amount) {
    Journal->push_back(std::to_string(info.ViewId) + ":Hit:" + std::to_string(attacker));
    Calls.push_back(Call{"Hit", "", attacker, amount, info});
}

void RoomProbe::OnSeq(const CallInfo& info, int number) {
    Journal->push_back(std::to_string(info.ViewId) + ":Seq:" + std::to_string(number));
    Calls.push_back(Call{"Seq", "", number, 0, info});
}

// Goes to AnyValues alone, with no entry in Journal or Calls.
void RoomProbe::OnAny(const CallInfo&, WireValue value) { AnyValues.push_back(std::move(value)); }

// The reads must follow the order and types of the writes. Movement and angles are read only to
// reach the status behind them; if a read fails, the whole sample is dropped.
void RoomProbe::StreamState(ViewStream& stream, const CallInfo& info) {
    if (stream.IsWriting()) {
        stream.Write(Position);
        stream.Write(Movement);
        stream.Write(Angles);
        stream.Write(Status);
        return;
    }
    Sample sample;
    Vector3 movement;
    Vector2 angles;
    if (!stream.Read(sample.Position) || !stream.Read(movement) || !stream.Read(angles) ||
        !stream.Read(sample.Status))
        return;
    sample.Info = info;
    sample.ReceivedServerTime = RoomClient::ServerTime();
    Samples.push_back(sample);
}

void RoomProbe::RegisterContent() {
    // One registration per process, however many clients or tests ask for it.
    static std::once_flag once;
    std::call_once(once, [] {
        Templates::Register("RoomProbe", [](SceneObject& root) {
            // The view goes on before the probe, whose OnCreate uses it without a null check.
            root.Add<NetworkView>();
            root.Add<RoomProbe>();
        });
        Templates::Register("RoomProbePair", [](SceneObject& root) {
            root.Add<NetworkView>();
            root.Add<RoomProbe>();
            SceneObject* child = root.GetScene().CreateObject("Child", &root.GetTransform());
            child->Add<NetworkView>();
            child->Add<RoomProbe>();
        });
        SceneLoader::Register(900, "RoomsMenu", [](Scene& scene) { scene.CreateObject("MenuCamera"); });
        SceneLoader::Register(901, "RoomsMatch", [](Scene& scene) {
            SceneObject* manager = scene.CreateObject("MatchManager");
            manager->Add<NetworkView>()->SetViewId(MATCH_SCENE_VIEW_ID);
            manager->Add<RoomProbe>();
        });
    });
}
