#pragma once

class LootContainer;
class LootItem;
class Transform;

// What an inventory asks of the match's item and container registries: items
// and containers by the numbers the wire names them with, and where items
// that leave a container hang in the scene.
class ILootRegistry {
public:
    virtual ~ILootRegistry() = default;

    // Null for a number no item has here, or a destroyed item.
    virtual LootItem* GetItem(int itemObjID) const = 0;
    // Null, with a log line, for an unregistered container.
    virtual LootContainer* GetContainer(int containerID) const = 0;
    virtual Transform& ItemsParent() = 0;
};
