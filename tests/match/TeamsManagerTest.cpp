/*
 * Checks how the team registry groups characters, counts living teams and follows a change of
 * team. Characters come from OfflineMatch with a chosen team id, and the tests then kill them or
 * raise the team change event and query the registry again. Being knocked down, being dead and
 * being a bot each affect the answers differently.
 */
#include <gtest/gtest.h>

#include "match/OfflineMatch.h"

namespace {
TEST(TeamsManager, StandingTeammatesDecideKnockDownAndKnockedDownMembersKeepTheirTeamAlive) {
    OfflineMatch m;
    Character* a = m.Spawn(7);
    Character* b = m.Spawn(7);
    Character* c = m.Spawn(7);
    Character* enemy = m.Spawn(9);
    EXPECT_EQ(m.teams->GetCharacterTeamMembers(a), (std::vector<Character*>{a, b, c}));
    EXPECT_EQ(m.teams->GetCharacterTeamOthersMembers(b), (std::vector<Character*>{a, c}));

    OfflineMatch::Kill(c);  // two teammates stand: knocked down, not dead
    ASSERT_TRUE(c->IsKnockedDown);
    struct Case {
        Character* Who;
        // Standing teammates without the character asked about. With c down, a and b see only each
        // other, giving 1, while c sees both of them, giving 2.
        size_t LiveOthers;
        size_t Live;
    };
    for (Case k : {Case{a, 1, 2}, Case{b, 1, 2}, Case{c, 2, 2}})
        EXPECT_EQ(m.teams->GetCharacterTeamLiveMembersOthers(k.Who).size(), k.LiveOthers) << k.Who->ViewId();
    EXPECT_EQ(m.teams->GetCharacterTeamLiveMembers(a).size(), 2u);
    EXPECT_EQ(m.teams->GetLiveTeamsCount(), 2);

    // The enemy has no teammate, so this hit kills it and only team 7 is left alive.
    OfflineMatch::Kill(enemy);
    EXPECT_EQ(m.teams->GetLiveTeamsCount(), 1);
    EXPECT_EQ(m.teams->GetTeamsCount(), 2) << "the dead stay members of their team";
}

TEST(TeamsManager, EveryBotIsATeamOfItsOwnAndTeamQueriesAboutBotsAreEmpty) {
    OfflineMatch m;
    std::vector<Character*> all;
    for (int i = 0; i < 4; ++i) all.push_back(m.Spawn(100 + i));
    for (int i = 0; i < 6; ++i) all.push_back(m.Spawn(500 + i, true));
    EXPECT_EQ(m.teams->GetTeamsCount(), 10);
    // For a bot the member list is empty and does not even hold the bot itself.
    EXPECT_TRUE(m.teams->GetCharacterTeamMembers(all.back()).empty());
    EXPECT_TRUE(m.teams->GetCharacterTeamLiveMembersOthers(all.back()).empty());
    // The four players and the first five bots die, which leaves one bot and so one living team.
    for (int i = 0; i < 9; ++i) OfflineMatch::Kill(all[static_cast<size_t>(i)]);
    EXPECT_EQ(m.teams->GetLiveTeamsCount(), 1);
}

TEST(TeamsManager, ATeamChangeMovesThePlayerAndDropsItsEmptyOldTeam) {
    OfflineMatch m;
    Character* inviter = m.Spawn(1);
    Character* invited = m.Spawn(2);
    int updates = 0;
    Subscription s = TeamsManager::EventUpdateTeams->Subscribe([&](Character* c) { updates += c == invited; });
    ASSERT_EQ(m.teams->GetTeamsCount(), 2);
    // The id changes first and the event follows with the old and new team, 2 and 1, so listeners
    // already see the new id on the character.
    invited->TeamId = 1;
    Character::EventChangeTeam->Raise(invited, 2, 1);
    EXPECT_EQ(m.teams->GetTeamsCount(), 1);
    EXPECT_EQ(m.teams->GetCharacterTeamMembers(inviter), (std::vector<Character*>{inviter, invited}));
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(inviter->characterInvite->IsActive()) << "nobody needs inviting into one's own team";
}
}  // namespace
