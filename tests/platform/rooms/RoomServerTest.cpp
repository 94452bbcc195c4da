/*
 * Runs the room server in memory, with peers that are nothing but numbers. A test encodes a client
 * message and hands it to the server; the server's send callback decodes what comes back into the
 * inbox of the peer it is for. Replies are there as soon as the call returns, so the tests read
 * inboxes, closed peers, counters and the captured log straight after sending. The clock is a
 * plain variable read through a callback, so grace periods and log periods are crossed by setting
 * it. A peer has to say Hello before it can create or join a room.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>

#include "platform/engine/Log.h"
#include "platform/rooms/RoomServer.h"

// The server core alone, driven by hand-made peers.
namespace {
using K = RoomMessage::Kind;
namespace Msg = RoomMessages;

// Owns one server together with what its three callbacks touch: the inboxes, the clock, and the
// sets of closed and failing peers. Since the callbacks capture `this`, a fixture has to stay
// where it was built.
class ServerFixture {
public:
    explicit ServerFixture(RoomLimits limits = {}) : ServerFixture(Options(limits)) {}
    explicit ServerFixture(RoomServer::Options options)
        : server_(std::move(options),
                  [this](RoomServer::PeerId peer, const std::vector<uint8_t>& bytes, bool) {
                      // Thrown before the bytes are decoded, so a failed send leaves no trace in
                      // the inbox. The exception passes into the server, which has to contain it.
                      if (failing_.count(peer)) throw std::runtime_error("the transport failed");
                      auto message = RoomMessage::Decode(bytes);
                      // A fatal assertion here returns from the callback alone: the message is not
                      // stored, the failure is recorded and the test body carries on.
                      ASSERT_TRUE(message) << "the server sent a malformed message";
                      inbox_[peer].push_back(*message);
                  },
                  [this] { return now_; }, [this](RoomServer::PeerId peer) { closed_.insert(peer); }) {}

    // Static, so the delegating constructor can call it before any member exists, and a test can
    // take the result and add to it, as the ticket test does with its signer.
    static RoomServer::Options Options(RoomLimits limits) {
        RoomServer::Options options;
        options.Cluster = "test";
        options.Limits = limits;
        return options;
    }

    RoomServer& Server() { return server_; }
    void SetTime(double t) { now_ = t; }
    double Time() const { return now_; }

    // The Hello has been handled by the time this returns, so the peer may create or join at once.
    // The user name serves as user id and, with a prefix, as nickname; two calls with the same
    // user give two peers with one user id.
    RoomServer::PeerId Connect(const std::string& user, const std::string& version = "1", const std::string& address = {}) {
        RoomServer::PeerId peer = next_++;
        server_.PeerConnected(peer, address);
        SendFrom(peer, Msg::Hello{.AppVersion = version, .Nickname = "nick-" + user, .UserId = user, .Region = "eu",
                                  .ProtocolVersion = ROOM_PROTOCOL_VERSION});
        return peer;
    }
    // A connection that says nothing.
    RoomServer::PeerId ConnectSilent(const std::string& address) {
        RoomServer::PeerId peer = next_++;
        server_.PeerConnected(peer, address);
        return peer;
    }
    bool Closed(RoomServer::PeerId peer) const { return closed_.count(peer) != 0; }
    // Sending to this peer throws, as a failing transport might.
    void FailSendsTo(RoomServer::PeerId peer) { failing_.insert(peer); }
    void SendFrom(RoomServer::PeerId peer, const RoomMessage& message) { server_.PeerMessage(peer, message.Encode()); }

    // A `max` of zero is sent as it stands and sets no small limit: the crowd test brings more
    // than 200 members into such a room.
    void Create(RoomServer::PeerId peer, const std::string& name, uint8_t max = 0, bool open = true, bool visible = true,
                WireTable props = {}, std::vector<std::string> listed = {}, std::vector<std::string> expected = {},
                bool cleanup = true, bool keepLeavers = false) {
        SendFrom(peer, Msg::CreateRoom{.Name = name,
                                       .MaxPlayers = max,
                                       .Visible = visible,
                                       .Open = open,
                                       .RemoveLeaversObjects = cleanup,
                                       .ShareUserIds = false,
                                       .KeepLeavers = keepLeavers,
                                       .Properties = props,
                                       .ListedProperties = listed,
                                       .ExpectedUsers = expected});
    }
    void Join(RoomServer::PeerId peer, const std::string& name) { SendFrom(peer, Msg::JoinRoom{.Name = name}); }
    // Two users in a new room: the first creates it, the second joins.
    std::pair<RoomServer::PeerId, RoomServer::PeerId> RoomOfTwo(const std::string& name, const std::string& first, const std::string& second) {
        auto a = Connect(first);
        Create(a, name);
        auto b = Connect(second);
        Join(b, name);
        return {a, b};
    }
    void JoinRandom(RoomServer::PeerId peer, WireTable filter, uint8_t max, std::vector<std::string> expected = {}) {
        SendFrom(peer, Msg::JoinRandom{.Filter = filter, .ExpectedMaxPlayers = max, .Mode = 0, .ExpectedUsers = expected});
    }

    // The last message of kind M the peer got, if any.
    template <class M>
    const M* Last(RoomServer::PeerId peer) {
        // Indexing makes an empty list for a peer that has received nothing, so asking about it
        // gives null. The pointer returned below points into this vector and may dangle once the
        // peer receives another message; messages to other peers leave it valid.
        auto& list = inbox_[peer];
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (const M* m = it->Get<M>()) return m;
        return nullptr;
    }
    // Tells of the latest entry, not of present membership: the name stays after the peer has
    // left. It is empty if the peer never entered a room.
    std::string JoinedRoom(RoomServer::PeerId peer) {
        const auto* m = Last<Msg::JoinedRoom>(peer);
        return m ? m->Name : std::string();
    }
    // A later success does not clear this, as the search goes back past it to the last
    // OperationFailed. Tests that expect several failures from one peer rely on the newest being
    // found first.
    std::optional<RoomError> Failure(RoomServer::PeerId peer) {
        const auto* m = Last<Msg::OperationFailed>(peer);
        return m ? std::optional(static_cast<RoomError>(m->Error)) : std::nullopt;
    }
    std::vector<RoomMessage>& Inbox(RoomServer::PeerId peer) { return inbox_[peer]; }

private:
    // Starts above zero; the tests that reckon with ages move it on from here.
    double now_ = 10;
    RoomServer::PeerId next_ = 1;
    std::map<RoomServer::PeerId, std::vector<RoomMessage>> inbox_;
    std::set<RoomServer::PeerId> closed_, failing_;
    // Declared last so that it is built after, and destroyed before, the members its callbacks
    // use.
    RoomServer server_;
};
}  // namespace

TEST(RoomServer, JoiningByNameHonoursOpennessPlacesReservationsAndVersion) {
    // The owner takes one place, so with a maximum of 2 and a reservation for "c" nothing is left
    // for "b", while a reservation for "b" itself lets it in. The practice room is both closed and
    // full, and closed is the answer given. A room of another app version is reported as not
    // existing rather than as a mismatch.
    struct Case {
        const char* Name;
        uint8_t Max;
        bool Open;
        std::vector<std::string> Expected;
        std::string JoinerUser;
        std::string JoinerVersion;
        std::optional<RoomError> Refusal;  // none: joins
    } cases[] = {
        {"open room with a place", 3, true, {}, "b", "1", std::nullopt},
        {"closed room", 3, false, {}, "b", "1", RoomError::RoomClosed},
        {"the practice room: closed, one place", 1, false, {}, "b", "1", RoomError::RoomClosed},
        {"full room", 1, true, {}, "b", "1", RoomError::RoomFull},
        {"last place reserved for someone else", 2, true, {"c"}, "b", "1", RoomError::RoomFull},
        {"last place reserved for the joiner", 2, true, {"b"}, "b", "1", std::nullopt},
        {"another app version", 3, true, {}, "b", "2", RoomError::NoSuchRoom},
    };
    for (auto& c : cases) {
        // A new server for each case, so the name "room" is free every time and no earlier
        // reservation counts.
        ServerFixture f;
        auto owner = f.Connect("a");
        f.Create(owner, "room", c.Max, c.Open, true, {}, {}, c.Expected);
        ASSERT_EQ(f.JoinedRoom(owner), "room") << c.Name;
        auto joiner = f.Connect(c.JoinerUser, c.JoinerVersion);
        f.Join(joiner, "room");
        EXPECT_EQ(f.Failure(joiner), c.Refusal) << c.Name;
        EXPECT_EQ(f.JoinedRoom(joiner), c.Refusal ? "" : "room") << c.Name;
    }
    // A name is taken as long as its room exists, even when the second creator is another user.
    // Both refusals go to "b", and the second check sees the newer one.
    ServerFixture f;
    auto a = f.Connect("a");
    auto b = f.Connect("b");
    f.Create(a, "same");
    f.Create(b, "same");
    EXPECT_EQ(f.Failure(b), RoomError::NameTaken);
    f.Join(b, "missing");
    EXPECT_EQ(f.Failure(b), RoomError::NoSuchRoom);
}

TEST(RoomServer, JoinRandomMatchesOnlyListedPropertiesAndRoomForTheWholeTeam) {
    WireTable solo{{"rmTp", int32_t{0}}};
    // A match needs the filter's keys to be listed by the room and equal in both value and type:
    // int32 0 does not match float 0. An expected maximum of 0 accepts a room of 4, while 3 does
    // not. For teams the places are added up: owner, seeker and two mates make 4, which fits a
    // maximum of 4 but not one of 3.
    struct Case {
        const char* Name;
        WireTable Props;
        std::vector<std::string> Listed;
        uint8_t Max;
        bool Visible;
        WireTable Filter;
        uint8_t ExpectedMax;
        std::vector<std::string> Team;
        bool Matches;
    } cases[] = {
        {"listed property equal", solo, {"rmTp"}, 4, true, solo, 4, {}, true},
        {"no filter, no expected maximum", solo, {"rmTp"}, 4, true, {}, 0, {}, true},
        {"property not listed", solo, {}, 4, true, solo, 4, {}, false},
        {"other value", solo, {"rmTp"}, 4, true, {{"rmTp", int32_t{1}}}, 4, {}, false},
        {"same value of another type", solo, {"rmTp"}, 4, true, {{"rmTp", 0.0f}}, 4, {}, false},
        {"other maximum", solo, {"rmTp"}, 4, true, solo, 3, {}, false},
        {"invisible", solo, {"rmTp"}, 4, false, solo, 4, {}, false},
        {"room for the joiner and its team", solo, {"rmTp"}, 4, true, solo, 4, {"t1", "t2"}, true},
        {"no room for the whole team", solo, {"rmTp"}, 3, true, solo, 3, {"t1", "t2"}, false},
    };
    for (auto& c : cases) {
        ServerFixture f;
        auto owner = f.Connect("a");
        f.Create(owner, "room", c.Max, true, c.Visible, c.Props, c.Listed);
        auto seeker = f.Connect("b");
        f.JoinRandom(seeker, c.Filter, c.ExpectedMax, c.Team);
        EXPECT_EQ(f.JoinedRoom(seeker), c.Matches ? "room" : "") << c.Name;
        if (!c.Matches) {
            EXPECT_EQ(f.Failure(seeker), RoomError::NoRoomFound) << c.Name;
        }
        // Owner and seeker are in and two places are held, so all 4 are spoken for. The stranger
        // is refused although only two players are present, and "t1" then uses the place held
        // under its user id.
        if (c.Matches && !c.Team.empty()) {
            // The team's places are held: a stranger finds the room full.
            auto stranger = f.Connect("s");
            f.Join(stranger, "room");
            EXPECT_EQ(f.Failure(stranger), RoomError::RoomFull) << c.Name;
            auto mate = f.Connect("t1");
            f.Join(mate, "room");
            EXPECT_EQ(f.JoinedRoom(mate), "room") << c.Name;
        }
    }
}

TEST(RoomServer, MisbehavingMessagesAreDroppedAndReachNobody) {
    // The cases are sent by actor 2, who is not the master. Ids follow the actor: 1001 belongs to
    // actor 1, 2001 would belong to actor 2, and low ones such as 5 and 7 are the room's own. A
    // call on view 5 is acceptable in itself, so those cases are dropped for the one thing that is
    // wrong with them.
    struct Case {
        const char* Name;
        RoomMessage Message;
    } cases[] = {
        {"call for a view nobody made", Msg::Call{.ViewId = 4242, .Method = "Note", .To = 1}},
        {"call with unknown recipients", Msg::Call{.ViewId = 5, .Method = "Note", .To = 9}},
        {"call to one player, kept for late joiners", Msg::Call{.ViewId = 5, .Method = "Note", .To = 2, .TargetActor = 2, .Kept = true}},
        {"call with an empty name", Msg::Call{.ViewId = 5, .Method = "", .To = 1}},
        {"call with a name over its length", Msg::Call{.ViewId = 5, .Method = std::string(MAX_CALL_NAME_BYTES + 1, 'n'), .To = 1}},
        {"event with unknown recipients", Msg::SendEvent{.Code = 5, .To = 3}},
        {"instantiation with the other actor's view ids", Msg::Instantiate{.Template = "T", .ViewIds = {1001}}},
        {"instantiation with a room's view id", Msg::Instantiate{.Template = "T", .ViewIds = {7}}},
        {"room object from a client that is not the master", Msg::InstantiateRoomObject{.Template = "T", .ViewCount = 1}},
        {"destroy of the master's object", Msg::Destroy{.ViewId = 1001}},
        {"stream for the master's object", Msg::Stream{.ViewId = 1001, .Values = {Vector3(1)}}},
        {"a server's message, forged", Msg::RemoteCall{.ViewId = 1001, .Method = "Note", .Sender = 1, .ByMaster = true, .ByOwner = true}},
        {"ownership for someone not in the room", Msg::TransferOwnership{.ViewId = 1001, .Owner = 77}},
    };
    for (auto& c : cases) {
        ServerFixture f;
        auto master = f.Connect("a");
        f.Create(master, "room");
        // The object has to exist, so that the destroy, the stream and the transfer below are
        // turned down for what they ask and not because the view is unknown.
        f.SendFrom(master, Msg::Instantiate{.Template = "T", .ViewIds = {1001}});
        auto other = f.Connect("b");
        f.Join(other, "room");
        // Taken after the join, which itself puts a PlayerEntered in the master's inbox.
        size_t before = f.Inbox(master).size();
        uint64_t dropped = f.Server().GetStats().Dropped;
        LogCapture log;
        f.SendFrom(other, c.Message);
        EXPECT_EQ(f.Server().GetStats().Dropped, dropped + 1) << c.Name;
        EXPECT_EQ(f.Inbox(master).size(), before) << c.Name;
        // A dropped stream update is counted like the others, but no log line is asked of it.
        if (c.Message.Op() != K::Stream) {
            EXPECT_TRUE(log.Contains("RoomServer - dropped")) << c.Name;
        }
    }
    ServerFixture f;
    // Numbered by hand and connected without a Hello. The join is well formed, yet it is dropped
    // because the peer has not introduced itself.
    RoomServer::PeerId stranger = 99;
    f.Server().PeerConnected(stranger);
    f.Join(stranger, "room");
    EXPECT_EQ(f.Server().GetStats().Dropped, 1u) << "nothing before Hello";
    f.Server().PeerMessage(stranger, std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(f.Server().GetStats().Dropped, 2u);
    // The wrong version is answered with a Refused message instead of being dropped in silence, so
    // the client can learn why it is not let in.
    f.SendFrom(stranger, Msg::Hello{.AppVersion = "1", .Nickname = "n", .UserId = "u", .Region = "eu", .ProtocolVersion = 99});
    EXPECT_NE(f.Last<Msg::Refused>(stranger), nullptr) << "another protocol version";
}

TEST(RoomServer, TheServerStampsSenderStandingAndClampsTheSentTime) {
    ServerFixture f;
    auto master = f.Connect("a");
    f.Create(master, "room");
    auto other = f.Connect("b");
    f.Join(other, "room");
    // Fixes the window for send times. With the clock at 100, times from 90 to 100 pass: 99.5 and
    // 99.9 stay as they are, 500 is brought down to 100 and 1 is brought up to 90.
    f.SetTime(100);
    // View 7 is a scene view that no player made. The master stands as its owner, so `ByOwner` is
    // true for actor 1 and false for actor 2.
    struct Case {
        const char* Name;
        RoomServer::PeerId From;
        double Sent;
        int Sender;
        bool ByMaster;
        bool ByOwner;
        double Stamped;
    } cases[] = {
        {"master on a scene view", master, 99.5, 1, true, true, 99.5},
        {"other client on a scene view", other, 99.9, 2, false, false, 99.9},
        {"a send time from the future", other, 500, 2, false, false, 100},
        {"a send time long past", other, 1, 2, false, false, 90},
    };
    for (auto& c : cases) {
        f.SendFrom(c.From, Msg::Call{.ViewId = 7, .Method = "SyncTime", .To = 1, .Arguments = {1.0f}, .SentTime = c.Sent});
        // The stamps are read from the member who did not send, since they exist for the
        // receiver's benefit.
        RoomServer::PeerId receiver = c.From == master ? other : master;
        const auto* call = f.Last<Msg::RemoteCall>(receiver);
        ASSERT_NE(call, nullptr) << c.Name;
        EXPECT_EQ(call->Sender, c.Sender) << c.Name;
        EXPECT_EQ(call->ByMaster, c.ByMaster) << c.Name;
        EXPECT_EQ(call->ByOwner, c.ByOwner) << c.Name;
        EXPECT_DOUBLE_EQ(call->SentTime, c.Stamped) << c.Name;
    }
}

TEST(RoomServer, AnInactiveMemberKeepsItsPlaceAndComesBackAsTheSameActor) {
    ServerFixture f;
    auto a = f.Connect("a");
    // Two places and `keepLeavers` on: without the latter a member could not go inactive, and with
    // a third place the refusal of "c" below would prove nothing.
    f.Create(a, "room", 2, true, true, {}, {}, {}, true, /*keepLeavers*/ true);
    auto b = f.Connect("b");
    f.Join(b, "room");
    f.SendFrom(b, Msg::Instantiate{.Template = "T", .ViewIds = {2001}});
    f.SendFrom(b, Msg::LeaveRoom{.BecomeInactive = true});
    const auto* left = f.Last<Msg::PlayerLeft>(a);
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(left->BecameInactive);
    // The cache holds what a later joiner must be told, here the one instantiation by "b".
    EXPECT_EQ(f.Server().CacheSize("room"), 1u) << "an inactive member's object stays";
    auto c = f.Connect("c");
    f.Join(c, "room");
    EXPECT_EQ(f.Failure(c), RoomError::RoomFull) << "the inactive member still holds its place";
    // The same user id comes back, so the server gives it actor number 2 again instead of the next
    // free one, and its object with id 2001 still fits its owner. It needs no free place, having
    // kept its own.
    f.Join(b, "room");
    const auto* joined = f.Last<Msg::JoinedRoom>(b);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->LocalActor, 2);
    EXPECT_EQ(joined->MasterActor, 1) << "the master stays";
    f.SendFrom(b, Msg::LeaveRoom{.BecomeInactive = false});
    EXPECT_EQ(f.Server().CacheSize("room"), 0u) << "a real leave with cleanup on takes the object";
    // The last member goes for good, which removes the room itself. An inactive member would have
    // kept its place.
    f.SendFrom(a, Msg::LeaveRoom{.BecomeInactive = false});
    EXPECT_EQ(f.Server().RoomCount(), 0u);
}

TEST(RoomServer, UserIdsAreSeenByOthersOnlyInRoomsThatPublishThem) {
    for (bool publish : {false, true}) {
        ServerFixture f;
        auto a = f.Connect("a");
        f.SendFrom(a, Msg::CreateRoom{.Name = "lobby", .MaxPlayers = 3, .Visible = false, .ShareUserIds = publish});
        auto b = f.Connect("b");
        f.Join(b, "lobby");
        const auto* joined = f.Last<Msg::JoinedRoom>(b);
        ASSERT_NE(joined, nullptr);
        // The joiner always finds its own id here, published or not. When ids are private the
        // owner's entry is an empty string instead of being left out, so the list still has one
        // entry per member.
        EXPECT_EQ(joined->UserIds, (std::vector<std::string>{publish ? "a" : "", "b"})) << "publish " << publish;
        const auto* entered = f.Last<Msg::PlayerEntered>(a);
        ASSERT_NE(entered, nullptr);
        EXPECT_EQ(entered->UserId, publish ? "b" : "") << "publish " << publish;
    }
}

TEST(RoomServer, ARoomsCacheAndPropertiesAreBounded) {
    ServerFixture f;
    auto a = f.Connect("a");
    f.Create(a, "room");
    auto b = f.Connect("b");
    f.Join(b, "room");
    // Kept calls go into the room's cache for late joiners, so each one that is accepted takes up
    // an entry.
    auto buffered = Msg::Call{.ViewId = 7, .Method = "SyncTime", .To = 1, .Kept = true, .Arguments = {1.0f}};
    size_t accepted = 0;
    LogCapture log;
    for (int i = 0; i < 5000; ++i) f.SendFrom(b, buffered);
    accepted = f.Server().CacheSize("room");
    // Of the 5000 calls 4096 are held and the other 904 are turned away; nothing older is pushed
    // out to make space.
    EXPECT_EQ(accepted, 4096u);
    EXPECT_TRUE(log.Contains("the room's cache is full"));

    WireTable many;
    // Seventy small integers come to far less than the 16 kB of properties that fit in another
    // test, so it is the number of keys that is too high here.
    for (int i = 0; i < 70; ++i) many["k" + std::to_string(i)] = int32_t{i};
    size_t before = f.Inbox(a).size();
    f.SendFrom(b, Msg::SetRoomProperties{.Changed = many});
    // An empty key is refused even though the table is small.
    f.SendFrom(b, Msg::SetRoomProperties{.Changed = {{"", int32_t{1}}}});
    EXPECT_EQ(f.Inbox(a).size(), before) << "neither change is applied nor announced";
    f.SendFrom(b, Msg::SetRoomProperties{.Changed = {{"gmSt", 2.0}}});
    const auto* changed = f.Last<Msg::RoomProperties>(a);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->Changed, (WireTable{{"gmSt", 2.0}}));
    // Silence towards "a" shows only that nothing was announced. A late joiner receives the whole
    // table, so it would reveal a change that had been stored without notice.
    auto c = f.Connect("c");
    f.Join(c, "room");
    EXPECT_EQ(f.Last<Msg::JoinedRoom>(c)->Properties, (WireTable{{"gmSt", 2.0}})) << "the refused changes left nothing behind";

    auto d = f.Connect("d");
    // Creating a room must not be a way round the limit that changes are held to.
    f.Create(d, "bad", 0, true, true, many);
    EXPECT_EQ(f.Failure(d), RoomError::NotAllowed);
}

namespace {
constexpr size_t CHUNK = 16000, CHUNK_HEADER = 5;  // type tag and length of each byte array

// View 7 is the room's own, so a member can send this without having instantiated anything first.
Msg::Call Note(bool kept = false, WireArray arguments = {}) {
    return Msg::Call{.ViewId = 7, .Method = "Note", .To = 1, .TargetActor = 0, .Kept = kept, .Arguments = std::move(arguments), .SentTime = 0};
}

// A message of `kind` from a room member, padded with byte arrays to exactly `size` encoded bytes.
RoomMessage PaddedMessage(K kind, size_t size) {
    // Splits the padding over byte arrays of at most CHUNK bytes, the last taking what remains.
    // Called with zeros it gives the bare message, which is how its fixed size is measured.
    auto build = [kind](size_t padding, size_t chunks) -> RoomMessage {
        WireArray data;
        for (size_t i = 0; i < chunks; ++i) {
            size_t n = std::min(CHUNK, padding);
            data.push_back(std::vector<uint8_t>(n, 0x5a));
            padding -= n;
        }
        // The view ids suit a sender who is actor 2. The stream also needs that actor to have made
        // view 2001 beforehand, and the room object needs it to be the master.
        switch (kind) {
        case K::Call: return Note(false, data);
        case K::Stream: return Msg::Stream{.ViewId = 2001, .Values = data, .SentTime = 0};
        case K::Instantiate: return Msg::Instantiate{.Template = "T", .Data = data, .ViewIds = {2002}};
        case K::InstantiateRoomObject: return Msg::InstantiateRoomObject{.Template = "T", .Data = data, .ViewCount = 32};
        default: return Msg::SendEvent{.Code = 3, .Content = WireValue(data), .To = 1, .TargetActor = 0, .Reliable = true, .SentTime = 0};
        }
    };
    // Measured rather than written down as a number, so the padding stays exact if the encoding of
    // a message changes.
    size_t empty = build(0, 0).Encode().size();
    for (size_t chunks = 1;; ++chunks) {
        // More arrays mean more headers and so less padding, hence the search for a count that
        // agrees with itself. For a size of 65535 and a bare message of, say, 35 bytes, 4 arrays
        // leave 65480 bytes, which need 5; with 5 arrays 65475 are left, which still need 5, and
        // the loop ends. The subtraction is unsigned, so callers ask for sizes well above the bare
        // message.
        size_t padding = size - empty - chunks * CHUNK_HEADER;
        if ((padding + CHUNK - 1) / CHUNK == chunks) return build(padding, chunks);
    }
}

size_t CountLines(const LogCapture& log, const std::string& text) { return log.Find(text).size(); }
}  // namespace

TEST(RoomServer, AMessageTooLargeToStampIsRefusedAndEveryRoomGoesOn) {
    // The server adds sender and standing to what it relays, so a client's message has to stay
    // small enough to leave space for them. The last two cases stand exactly on the limit and must
    // pass.
    struct Case {
        const char* Name;
        K Kind;
        size_t Size;
        bool Relayed;
    } cases[] = {
        {"a call of 65,535 bytes", K::Call, 65535, false},
        {"a stream update of 65,535 bytes", K::Stream, 65535, false},
        {"an instantiation of 65,535 bytes", K::Instantiate, 65535, false},
        {"a room object of 65,535 bytes", K::InstantiateRoomObject, 65535, false},
        {"an event of 65,535 bytes", K::SendEvent, 65535, false},
        {"a call of the largest size a client may send", K::Call, RoomMessage::MAX_CLIENT_BYTES, true},
        {"a room object of the largest size a client may send", K::InstantiateRoomObject, RoomMessage::MAX_CLIENT_BYTES, true},
    };
    for (auto& c : cases) {
        ServerFixture f;
        auto [other, sender] = f.RoomOfTwo("first", "a", "b");
        // Leaving hands the master's role to the sender, who remains actor 2, so that the ids 2001
        // and 2002 are still its own.
        f.SendFrom(other, Msg::LeaveRoom{.BecomeInactive = false});
        f.Join(other, "first");  // the sender is now the master, so its room objects are allowed
        // Needed by the stream case, and sent after the other member is back so that `before`
        // below is not disturbed.
        f.SendFrom(sender, Msg::Instantiate{.Template = "T", .ViewIds = {2001}});
        auto [p, q] = f.RoomOfTwo("second", "p", "q");

        RoomMessage big = PaddedMessage(c.Kind, c.Size);
        // Guards the test itself: a size off by a few bytes could land on the wrong side of the
        // limit and prove nothing.
        ASSERT_EQ(big.Encode().size(), c.Size) << c.Name;
        size_t before = f.Inbox(other).size();
        uint64_t dropped = f.Server().GetStats().Dropped;
        LogCapture log;
        ASSERT_NO_THROW(f.SendFrom(sender, big)) << c.Name;
        EXPECT_EQ(f.Inbox(other).size(), before + (c.Relayed ? 1 : 0)) << c.Name;
        EXPECT_EQ(f.Server().GetStats().Dropped, dropped + (c.Relayed ? 0 : 1)) << c.Name;
        if (!c.Relayed) {
            EXPECT_TRUE(log.Contains("a client may send")) << c.Name;
        }

        f.SendFrom(p, Note(false, {std::string("hi")}));
        EXPECT_NE(f.Last<Msg::RemoteCall>(q), nullptr) << c.Name << ": the other room is served";
        // The method name differs from the "Note" of the large call, so finding "Seq" as the
        // latest proves that this call came through and not just the one before it.
        f.SendFrom(sender, Msg::Call{.ViewId = 7, .Method = "Seq", .To = 1, .Arguments = {int32_t{1}}});
        ASSERT_NE(f.Last<Msg::RemoteCall>(other), nullptr) << c.Name;
        EXPECT_EQ(f.Last<Msg::RemoteCall>(other)->Method, "Seq") << c.Name << ": the sender's own room is served";
    }
}

TEST(RoomServer, AnErrorWhileHandlingOneMessageCostsOnlyThatMessage) {
    ServerFixture f;
    auto [a, b] = f.RoomOfTwo("first", "a", "b");
    auto [p, q] = f.RoomOfTwo("second", "p", "q");
    // Set after both rooms are filled, because "b" had to receive its replies while joining.
    f.FailSendsTo(b);
    LogCapture log;
    ASSERT_NO_THROW(f.SendFrom(a, Note(false, {std::string("x")})));
    // The relay to "b" throws inside the server's handling of the call from "a". The error is
    // caught there, logged with the kind of message, and counted as one drop.
    EXPECT_TRUE(log.Contains("error while handling Call: the transport failed"));
    EXPECT_EQ(f.Server().GetStats().Dropped, 1u);
    f.SendFrom(p, Note(false, {std::string("x")}));
    EXPECT_NE(f.Last<Msg::RemoteCall>(q), nullptr) << "the other room is served";
    // Nobody is disconnected for it, not even the peer whose sends fail.
    EXPECT_EQ(f.Server().PeerCount(), 4u);
}

TEST(RoomServer, OneAddressCannotFillThePeerTable) {
    RoomLimits limits;
    ServerFixture f(limits);
    std::vector<RoomServer::PeerId> flood;
    for (int i = 0; i < 1100; ++i) flood.push_back(f.ConnectSilent("203.0.113.7"));
    // The connections beyond the limit are turned away on arrival, before they have said a word.
    EXPECT_EQ(f.Server().PeerCount(), limits.MaxPeersPerAddress);
    // Starts at the first refused connection and samples every 97th after it, which covers the
    // range without repeating the checks for all of them.
    for (size_t i = limits.MaxPeersPerAddress; i < flood.size(); i += 97) {
        ASSERT_NE(f.Last<Msg::Refused>(flood[i]), nullptr);
        EXPECT_EQ(f.Last<Msg::Refused>(flood[i])->Reason, "too many connections from this address");
        EXPECT_TRUE(f.Closed(flood[i]));
    }
    auto player = f.Connect("player", "1", "198.51.100.2");
    f.Create(player, "room");
    EXPECT_EQ(f.JoinedRoom(player), "room") << "a player from another address gets in at once";
}

TEST(RoomServer, ConnectionsThatJoinNoRoomGiveWayWhenThePlaceIsNeeded) {
    RoomLimits limits;
    // Exactly filled by the three players and three idle connections below, so the next arrival
    // needs somebody's place.
    limits.MaxPeers = 6;
    limits.JoinGrace = 5;
    ServerFixture f(limits);
    std::vector<RoomServer::PeerId> players, idle;
    for (int i = 0; i < 3; ++i) {
        players.push_back(f.Connect("p" + std::to_string(i), "1", "10.0.0." + std::to_string(i)));
        // For the first player there is no room yet and this join fails; the create below then
        // makes the one that the other two enter.
        f.Join(players.back(), "room");
        if (i == 0) f.Create(players.back(), "room");
    }
    for (int i = 0; i < 3; ++i) {
        // Spaces the arrivals out, at 10.5, 11 and 11.5, so that there is a definite longest idle.
        f.SetTime(f.Time() + 0.5);
        idle.push_back(f.ConnectSilent("10.0.1." + std::to_string(i)));
    }
    ASSERT_EQ(f.Server().PeerCount(), 6u);

    // At 11.5 the oldest idle connection has waited one second of the five it is granted, so the
    // newcomer is the one refused.
    auto early = f.ConnectSilent("10.0.2.1");
    ASSERT_NE(f.Last<Msg::Refused>(early), nullptr) << "nobody has idled past the grace yet";
    EXPECT_EQ(f.Last<Msg::Refused>(early)->Reason, "the server is full");

    f.SetTime(f.Time() + 4.6);  // only the first idle connection is past the grace
    // The clock reads 16.1, and the idle connections have waited 5.6, 5.1 and 4.6 seconds. One
    // place is needed, so one connection goes: the one that has waited longest.
    auto late = f.Connect("late", "1", "10.0.2.2");
    f.Create(late, "other");
    EXPECT_EQ(f.JoinedRoom(late), "other");
    EXPECT_TRUE(f.Closed(idle[0]));
    ASSERT_NE(f.Last<Msg::Refused>(idle[0]), nullptr);
    EXPECT_FALSE(f.Closed(idle[1]));
    for (auto player : players) EXPECT_FALSE(f.Closed(player)) << "members of a room are never shed";

    RoomLimits few;
    // The general limit is far off here; it is the number of idle connections alone that makes the
    // server shed some.
    few.MaxIdlePeers = 2;
    ServerFixture g(few);
    std::vector<RoomServer::PeerId> waiting;
    for (int i = 0; i < 5; ++i) {
        g.SetTime(g.Time() + 0.1);
        waiting.push_back(g.ConnectSilent("10.1.0." + std::to_string(i)));
    }
    g.SetTime(g.Time() + 10);
    g.ConnectSilent("10.1.1.1");
    EXPECT_EQ(g.Server().PeerCount(), 3u) << "two idle connections stay, with the new one";
    // Connections 0, 1 and 2 are closed while 3 and 4 stay. With the newcomer that makes the three
    // peers counted above.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g.Closed(waiting[static_cast<size_t>(i)]), i < 3) << "the longest idle go first, " << i;
}

TEST(RoomServer, ARoomsCacheAndPropertiesAreBoundedInBytesAndGoWithTheRoom) {
    RoomLimits limits;
    // 262144 bytes. Eight calls with 30000 bytes of arguments take a little over 240000, and a
    // ninth would pass 270000, so bytes run out long before the limit on entries.
    limits.MaxCacheBytes = 256 << 10;
    ServerFixture f(limits);
    auto [a, b] = f.RoomOfTwo("room", "a", "b");
    auto kept = Note(true, {std::vector<uint8_t>(15000, 1), std::vector<uint8_t>(15000, 2)});
    LogCapture log;
    for (int i = 0; i < 40; ++i) f.SendFrom(b, kept);
    EXPECT_EQ(f.Server().CacheSize("room"), 8u) << "eight calls of 30 kB fit in 256 KiB";
    // The held bytes cover cache and properties together, so the sum of both limits is the bound.
    EXPECT_LE(f.Server().HeldBytes(), limits.MaxCacheBytes + limits.MaxPropertyBytes);
    const auto* failed = f.Last<Msg::OperationFailed>(b);
    ASSERT_NE(failed, nullptr) << "the sender is told";
    EXPECT_EQ(failed->Operation, static_cast<uint8_t>(RoomOperation::Call));
    EXPECT_EQ(failed->Error, static_cast<uint8_t>(RoomError::NotAllowed));
    EXPECT_NE(failed->Text.find("the room's cache is full"), std::string::npos);
    // Also 30000 bytes, which no longer fit. The failure names another operation than the one
    // before, which shows it to be a new message.
    f.SendFrom(b, PaddedMessage(K::Instantiate, 30000));
    EXPECT_EQ(f.Last<Msg::OperationFailed>(b)->Operation, static_cast<uint8_t>(RoomOperation::Instantiate));
    EXPECT_EQ(f.Server().CacheSize("room"), 8u);

    WireTable large;
    // Five values of 4000 bytes come to 20000 and are refused as a whole; without "k4" the
    // remaining 16000 are accepted.
    for (int i = 0; i < 5; ++i) large["k" + std::to_string(i)] = std::string(4000, 'x');
    f.SendFrom(b, Msg::SetRoomProperties{.Changed = large});
    EXPECT_EQ(f.Last<Msg::OperationFailed>(b)->Operation, static_cast<uint8_t>(RoomOperation::SetRoomProperties));
    EXPECT_EQ(f.Last<Msg::RoomProperties>(a), nullptr) << "nothing is applied or announced";
    large.erase("k4");
    f.SendFrom(b, Msg::SetRoomProperties{.Changed = large});
    EXPECT_NE(f.Last<Msg::RoomProperties>(a), nullptr) << "16 kB of properties fit";
    auto c = f.Connect("c");
    f.Create(c, "big", 0, true, true, WireTable{{"a", std::string(4000, 'a')}, {"b", std::string(4000, 'b')}, {"c", std::string(4000, 'c')},
                                               {"d", std::string(4000, 'd')}, {"e", std::string(4000, 'e')}});
    EXPECT_EQ(f.Failure(c), RoomError::NotAllowed) << "a new room's properties are bounded the same way";

    // Both members have to go before the room does. Its cache and properties are then given back,
    // and the refused "big" room has left nothing counted.
    f.SendFrom(a, Msg::LeaveRoom{.BecomeInactive = false});
    f.SendFrom(b, Msg::LeaveRoom{.BecomeInactive = false});
    EXPECT_EQ(f.Server().RoomCount(), 0u);
    EXPECT_EQ(f.Server().HeldBytes(), 0u);
}

TEST(RoomServer, DroppedMessagesAreLoggedInFullAFewTimesPerPeerThenCounted) {
    RoomLimits limits;
    ServerFixture f(limits);
    auto a = f.Connect("a");
    auto b = f.Connect("b");
    LogCapture log;
    std::vector<uint8_t> junk{1, 2, 3};
    // Each junk message fails to decode. The log lines say actor 0 because neither peer has
    // entered a room.
    for (int i = 0; i < 100; ++i) f.Server().PeerMessage(b, junk);
    for (int i = 0; i < 2; ++i) f.Server().PeerMessage(a, junk);
    EXPECT_EQ(CountLines(log, "from peer " + std::to_string(b) + " (actor 0): malformed"), static_cast<size_t>(limits.FullLogLinesPerPeer));
    EXPECT_EQ(CountLines(log, "from peer " + std::to_string(a) + " (actor 0): malformed"), 2u) << "each peer has its own share";
    EXPECT_EQ(f.Server().GetStats().Dropped, 102u) << "every drop is still counted";

    // The first drop after the period ends does two things: it reports the 95 that were only
    // counted, being 100 less 5 logged in full, and it is itself logged in full.
    f.SetTime(f.Time() + limits.LogPeriod);
    f.Server().PeerMessage(b, junk);
    EXPECT_EQ(CountLines(log, "dropped 95 more messages from peer " + std::to_string(b)), 1u);
    EXPECT_EQ(CountLines(log, "from peer " + std::to_string(b) + " (actor 0): malformed"), static_cast<size_t>(limits.FullLogLinesPerPeer) + 1)
        << "a new period logs in full again";
    // One full line of the new period is already used, so 4 of these 10 are logged in full and 6
    // are just counted. No further drop comes to report them, so the disconnect has to.
    for (int i = 0; i < 10; ++i) f.Server().PeerMessage(b, junk);
    f.Server().PeerDisconnected(b);
    EXPECT_EQ(CountLines(log, "dropped 6 more messages from peer " + std::to_string(b)), 1u) << "the count is reported when the peer goes";
}

TEST(RoomServer, AJoinerTheRoomCannotDescribeInOneMessageIsRefusedAndTheRoomIsUnchanged) {
    ServerFixture f;
    // Long names make the room's description grow by some 180 bytes a member, so one message runs
    // out of space before the 400 tries do. The running number keeps the user ids distinct.
    auto hello = [&](RoomServer::PeerId peer, int i) {
        f.SendFrom(peer, Msg::Hello{.AppVersion = "1", .Nickname = std::string(60, 'n') + std::to_string(i % 10),
                                    .UserId = std::string(120, 'u') + std::to_string(i), .Region = "eu",
                                    .ProtocolVersion = ROOM_PROTOCOL_VERSION});
    };
    // Connected without a Hello, since the one that `Connect` sends would carry short names.
    RoomServer::PeerId first = f.ConnectSilent({});
    hello(first, 0);
    // Ids must be shared, as a private room would send the others' as empty strings and grow far
    // more slowly. With no maximum set, a RoomFull further down can come only from the size of the
    // message.
    f.SendFrom(first, Msg::CreateRoom{.Name = "crowd", .MaxPlayers = 0, .ShareUserIds = true});
    ASSERT_EQ(f.JoinedRoom(first), "crowd");
    RoomServer::PeerId refused = 0;
    int members = 1;
    for (int i = 1; i < 400 && refused == 0; ++i) {
        RoomServer::PeerId peer = f.ConnectSilent({});
        hello(peer, i);
        f.Join(peer, "crowd");
        if (f.Failure(peer))
            refused = peer;
        else
            ++members;
    }
    ASSERT_NE(refused, 0u) << "some joiner must be past what one message holds";
    EXPECT_EQ(f.Failure(refused), RoomError::RoomFull);
    EXPECT_GT(members, 200);
    auto& inbox = f.Inbox(first);
    // The first member hears of everyone who entered except itself, hence one less than the
    // members. A notice sent before the refusal was decided would make the count too high.
    EXPECT_EQ(std::count_if(inbox.begin(), inbox.end(), [](const RoomMessage& m) { return m.Get<Msg::PlayerEntered>() != nullptr; }), members - 1)
        << "the room never heard of the refused joiner";
    // A peer left half inside "crowd" could not create a room, so this shows that the failed join
    // was undone for the joiner as well.
    f.Create(refused, "elsewhere");
    EXPECT_EQ(f.JoinedRoom(refused), "elsewhere") << "the refused joiner is back on the master server";
}

TEST(RoomServer, EachJoinerGetsTheSignersTicketForTheRoomsMatch) {
    // (match id, user id, max players) of each signing; user "unsigned" is one the signer cannot name.
    std::vector<std::tuple<std::string, std::string, int>> signings;
    auto options = ServerFixture::Options({});
    // Throws before recording, so a failed signing does not show up in `signings`. The list is
    // captured by reference and is declared before the fixture, so it outlives the server that
    // calls this.
    options.SignTicket = [&](const std::string& match, const std::string& user, int maxPlayers) {
        if (user == "unsigned") throw std::invalid_argument("not a user id a ticket can carry");
        signings.emplace_back(match, user, maxPlayers);
        return "ticket:" + match + ":" + user;
    };
    ServerFixture f(options);
    auto a = f.Connect("alice");
    f.Create(a, "arena", 6);
    auto b = f.Connect("bob");
    f.Join(b, "arena");
    auto c = f.Connect("unsigned");
    f.Join(c, "arena");
    // With no user id there is nobody to name on a ticket; the signer is not asked, yet the player
    // still enters.
    auto d = f.Connect("");
    f.Join(d, "arena");
    auto e = f.Connect("alice-2");
    f.Create(e, "other");
    for (auto peer : {a, b, c, d, e}) ASSERT_NE(f.Last<Msg::JoinedRoom>(peer), nullptr) << "peer " << peer << " entered";

    // One each for "alice", "bob" and "alice-2".
    ASSERT_EQ(signings.size(), 3u) << "no signing for a player without a user id";
    // The server chooses the match id, so the test takes it from the first signing and holds the
    // rest against it. The same id and the room's maximum of 6 must come with "bob".
    const std::string& match = std::get<0>(signings[0]);
    EXPECT_EQ(signings[1], std::make_tuple(match, std::string("bob"), 6));
    EXPECT_NE(std::get<0>(signings[2]), match) << "another room is another match";
    EXPECT_EQ(f.Last<Msg::JoinedRoom>(a)->MatchTicket, "ticket:" + match + ":alice");
    EXPECT_EQ(f.Last<Msg::JoinedRoom>(b)->MatchTicket, "ticket:" + match + ":bob");
    EXPECT_EQ(f.Last<Msg::JoinedRoom>(c)->MatchTicket, "") << "a signer's failure costs only the ticket";
    EXPECT_EQ(f.Last<Msg::JoinedRoom>(d)->MatchTicket, "");

    // Tickets are optional: without a signer players enter as usual and the field stays empty.
    ServerFixture withoutSigner;
    auto lone = withoutSigner.Connect("alice");
    withoutSigner.Create(lone, "arena");
    ASSERT_NE(withoutSigner.Last<Msg::JoinedRoom>(lone), nullptr);
    EXPECT_EQ(withoutSigner.Last<Msg::JoinedRoom>(lone)->MatchTicket, "");
}
