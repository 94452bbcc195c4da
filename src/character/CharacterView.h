#pragma once

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"

// Switches a character's skin (one child model per skin id) and the model
// of the item in its hands (one per item kind). Serves the match's
// characters and the menu's previews alike.
class CharacterView : public Component {
public:
    // Raised by the melee animation event; the combat system adds its melee hit test.
    Event<> eventAnimationsMeleeAttack;
    // Editor content: one model per skin id and one held-item model per item kind (0 = no item).
    std::vector<Ref<SceneObject>> skins;
    std::vector<Ref<SceneObject>> items;

    // Ids outside the arrays are refused with a log line and change nothing.
    void SetSkin(int skinID);
    int GetSkin() const { return currentSkinID_; }
    void SetPreviousSkin();
    void SetNextSkin();
    void ShowSkin();
    void HideSkin();
    int GetSkinsCount() const { return static_cast<int>(skins.size()); }

    void SetItem(int itemID);
    int GetItem() const { return currentItemID_; }
    void ShowItem();
    void HideItem();

    void OnAnimationsMeleeAttack();

private:
    static void SetShown(const std::vector<Ref<SceneObject>>& models, int index, bool shown);

    int currentSkinID_ = 0;
    int currentItemID_ = 0;
};
