#pragma once

#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"

// Switches a parachute's skin (one child model per parachute id); used by
// the characters and by the store preview.
class ParachuteView : public Component {
public:
    std::vector<Ref<SceneObject>> parachuteSkins;

    // Ids outside the array are refused with a log line and change nothing.
    void SetSkin(int skinID);
    int GetSkin() const { return currentSkinID_; }
    void ShowSkin();
    void HideSkin();
    int GetSkinsCount() const { return static_cast<int>(parachuteSkins.size()); }

private:
    void SetShown(int index, bool shown);

    int currentSkinID_ = 0;
};
