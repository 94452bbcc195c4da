#pragma once

#include <optional>
#include <string>

#include "platform/engine/ClientContext.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Object.h"

class SceneObject;

// Blocks the menu with the update screen when the configured minimum app
// version ("AppVer") is newer than the running app, after every title-data fetch.
class UpdateManager : public Component {
public:
    static PerClient<Ref<UpdateManager>> Instance;
    static PerClient<bool> IsNeedUpdate;

    Ref<SceneObject> mainUI;
    Ref<SceneObject> updateMessage;

    void OnButtonUpdateClick();
    void OnButtonExitClick();

    // The app's version text as a number: the whole text when it is one, else its
    // leading "major.minor" ("0.1.0" reads 0.1); none when neither reads.
    static std::optional<float> AppVersionNumber(const std::string& version);

private:
    void OnCreate() override;
    void CheckVersion();
    Subscription titleData_;
};
