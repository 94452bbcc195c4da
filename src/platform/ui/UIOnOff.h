#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Event.h"

// A screen part switched on and off as a whole (a layer, a page, a message),
// telling its listeners whenever it goes off, by its own switch or a parent's.
class UIOnOff : public Component {
public:
    bool IsOn() const;
    void SetOn(bool on);

    Event<> EventSwitchedOff;

    void OnDeactivate() override;
};
