#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"

class Character;

// A spawn position that counts the characters appearing within 20 m of it
// on this client, so that everybody gathers at the first point anyone used.
class SpawnPoint : public Component {
public:
    int CharactersCount = 0;
    static constexpr float GATHER_RADIUS = 20;

private:
    void OnCreate() override;
    void OnDestruction() override;
    void OnSpawn(Character* character);

    Subscriptions subscriptions_;
};
