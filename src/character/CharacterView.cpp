/*
 * Swaps a character's visible skin and held item by switching models on and off. A change hides
 * the model of the current id, stores the new id, then shows its model. No other model is touched,
 * so the rest must already be hidden. Hiding keeps the id, so a later show brings the same model
 * back.
 */
#include "character/CharacterView.h"

#include "platform/engine/Log.h"

void CharacterView::SetShown(const std::vector<Ref<SceneObject>>& models, int index, bool shown) {
    // The stored id starts at 0 even when the array is empty, so this test keeps that case from
    // reading past the end.
    if (index < 0 || index >= static_cast<int>(models.size())) return;
    if (SceneObject* model = models[static_cast<size_t>(index)].Get()) model->SetActive(shown);
}

void CharacterView::SetSkin(int skinID) {
    if (skinID < 0 || skinID >= GetSkinsCount()) {
        Log::Warning("CharacterView::SetSkin - skin {} is outside 0..{}; kept skin {}", skinID, GetSkinsCount() - 1, currentSkinID_);
        return;
    }
    SetShown(skins, currentSkinID_, false);
    currentSkinID_ = skinID;
    SetShown(skins, currentSkinID_, true);
}

void CharacterView::SetPreviousSkin() {
    if (skins.empty()) return;
    SetShown(skins, currentSkinID_, false);
    // Steps wrap at both ends: with three skins, id 0 goes to 2 here, and SetNextSkin takes 2 back
    // to 0.
    currentSkinID_ = currentSkinID_ - 1 < 0 ? GetSkinsCount() - 1 : currentSkinID_ - 1;
    SetShown(skins, currentSkinID_, true);
}

void CharacterView::SetNextSkin() {
    if (skins.empty()) return;
    SetShown(skins, currentSkinID_, false);
    currentSkinID_ = currentSkinID_ + 1 >= GetSkinsCount() ? 0 : currentSkinID_ + 1;
    SetShown(skins, currentSkinID_, true);
}

void CharacterView::ShowSkin() { SetShown(skins, currentSkinID_, true); }
void CharacterView::HideSkin() { SetShown(skins, currentSkinID_, false); }

void CharacterView::SetItem(int itemID) {
    if (itemID < 0 || itemID >= static_cast<int>(items.size())) {
        Log::Warning("CharacterView::SetItem - item {} is outside 0..{}; kept item {}", itemID,
                     static_cast<int>(items.size()) - 1, currentItemID_);
        return;
    }
    SetShown(items, currentItemID_, false);
    currentItemID_ = itemID;
    // Setting the id already held ends here too, so it shows an item that HideItem had hidden.
    SetShown(items, currentItemID_, true);
}

void CharacterView::ShowItem() { SetShown(items, currentItemID_, true); }
void CharacterView::HideItem() { SetShown(items, currentItemID_, false); }

void CharacterView::OnAnimationsMeleeAttack() { eventAnimationsMeleeAttack.Raise(); }
