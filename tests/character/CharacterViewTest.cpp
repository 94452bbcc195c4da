/*
 * Switches skins, held items and parachutes on views built from bare scene objects and checks
 * which models are active. Each view keeps a current id apart from whether its model is shown, so
 * hiding and showing again brings back the same model. Ids outside the list leave the current one
 * as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/CharacterView.h"
#include "character/ParachuteView.h"
#include "platform/engine/Log.h"
#include "support/TestClient.h"

namespace {
// A view with `count` skin models and 3 held-item models, all hidden.
class CharacterViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        SceneObject* root = client_.GetScene().CreateObject("Character");
        view_ = root->Add<CharacterView>();
        // Four skins make 0 to 3 the valid ids, which the wrapping steps and the refused id 4
        // depend on.
        for (int i = 0; i < 4; ++i) {
            SceneObject* skin = client_.GetScene().CreateObject("Skin" + std::to_string(i), &root->GetTransform());
            skin->SetActive(false);
            view_->skins.emplace_back(skin);
        }
        for (int i = 0; i < 3; ++i) {
            SceneObject* item = client_.GetScene().CreateObject("Item" + std::to_string(i), &root->GetTransform());
            item->SetActive(false);
            view_->items.emplace_back(item);
        }
    }
    // Indices of the skins shown.
    std::vector<int> Shown() const {
        // Returns a list and not a single id, so two skins shown at once, or none, are both
        // visible to a test.
        std::vector<int> shown;
        for (size_t i = 0; i < view_->skins.size(); ++i)
            if (view_->skins[i]->IsActive()) shown.push_back(static_cast<int>(i));
        return shown;
    }
    TestClient client_;
    CharacterView* view_ = nullptr;
};

TEST_F(CharacterViewTest, SkinOperationsShowExactlyTheCurrentSkin) {
    struct Step {
        const char* Operation;
        int Argument;
        int Current;
        std::vector<int> Shown;
    };
    // All steps run on one view, each starting from the state the last one left. For example, 2
    // goes to 3, wraps to 0, and "previous" wraps back to 3; hiding then keeps 3 as the current id
    // while nothing is shown. The argument matters only for "set".
    std::vector<Step> steps = {
        {"set", 2, 2, {2}},    {"set", 2, 2, {2}},  // the id already shown stays shown
        {"next", 0, 3, {3}},   {"next", 0, 0, {0}},  // the last wraps to 0
        {"previous", 0, 3, {3}}, {"hide", 0, 3, {}},
        {"set", 1, 1, {1}},    // a hidden view given a new id shows only the new one
        {"hide", 0, 1, {}},    {"show", 0, 1, {1}},
        {"set", 4, 1, {1}},    {"set", -1, 1, {1}},  // ids outside the models change nothing
    };
    for (const Step& s : steps) {
        std::string op = s.Operation;
        if (op == "set") view_->SetSkin(s.Argument);
        if (op == "next") view_->SetNextSkin();
        if (op == "previous") view_->SetPreviousSkin();
        if (op == "hide") view_->HideSkin();
        if (op == "show") view_->ShowSkin();
        EXPECT_EQ(view_->GetSkin(), s.Current) << op << " " << s.Argument;
        EXPECT_EQ(Shown(), s.Shown) << op << " " << s.Argument;
    }
    EXPECT_EQ(view_->GetSkinsCount(), 4);
}

TEST_F(CharacterViewTest, HeldItemModelsSwitchAndOutOfRangeIdsAreRefused) {
    LogCapture log;
    view_->SetItem(2);
    EXPECT_TRUE(view_->items[2]->IsActive());
    view_->SetItem(7);
    EXPECT_EQ(view_->GetItem(), 2);
    EXPECT_TRUE(log.Contains("CharacterView::SetItem - item 7 is outside 0..2"));
    // Hiding keeps the id, so ShowItem needs none to bring item 2 back.
    view_->HideItem();
    EXPECT_FALSE(view_->items[2]->IsActive());
    view_->ShowItem();
    EXPECT_TRUE(view_->items[2]->IsActive());
    int raised = 0;
    // The method called by the animation passes on to this event, once for each call.
    Subscription s = view_->eventAnimationsMeleeAttack.Subscribe([&] { ++raised; });
    view_->OnAnimationsMeleeAttack();
    EXPECT_EQ(raised, 1);
}

TEST(ParachuteView, SwitchesParachutesAndRefusesUnknownOnes) {
    TestClient client;
    SceneObject* rig = client.GetScene().CreateObject("Rig");
    auto* view = rig->Add<ParachuteView>();
    for (int i = 0; i < 3; ++i) {
        SceneObject* skin = client.GetScene().CreateObject("P" + std::to_string(i), &rig->GetTransform());
        skin->SetActive(false);
        view->parachuteSkins.emplace_back(skin);
    }
    LogCapture log;
    view->SetSkin(1);
    // With three parachutes, 3 is the first id past the end. The refused call leaves parachute 1
    // both current and shown.
    view->SetSkin(3);
    EXPECT_EQ(view->GetSkin(), 1);
    EXPECT_TRUE(log.Contains("ParachuteView::SetSkin - parachute 3 is outside 0..2"));
    EXPECT_TRUE(view->parachuteSkins[1]->IsActive());
    view->HideSkin();
    EXPECT_FALSE(view->parachuteSkins[1]->IsActive());
    view->ShowSkin();
    EXPECT_TRUE(view->parachuteSkins[1]->IsActive());
    EXPECT_EQ(view->GetSkinsCount(), 3);
}
}  // namespace
