/*
 * Shows a parachute model by its id: a change hides the old model, stores the new id and shows the
 * new model.
 */
#include "character/ParachuteView.h"

#include "platform/engine/Log.h"

void ParachuteView::SetShown(int index, bool shown) {
    // With no models the stored id is still 0, and this test makes showing or hiding do nothing.
    if (index < 0 || index >= GetSkinsCount()) return;
    if (SceneObject* model = parachuteSkins[static_cast<size_t>(index)].Get()) model->SetActive(shown);
}

void ParachuteView::SetSkin(int skinID) {
    if (skinID < 0 || skinID >= GetSkinsCount()) {
        Log::Warning("ParachuteView::SetSkin - parachute {} is outside 0..{}; kept parachute {}", skinID,
                     GetSkinsCount() - 1, currentSkinID_);
        return;
    }
    SetShown(currentSkinID_, false);
    currentSkinID_ = skinID;
    SetShown(currentSkinID_, true);
}

void ParachuteView::ShowSkin() { SetShown(currentSkinID_, true); }
void ParachuteView::HideSkin() { SetShown(currentSkinID_, false); }
