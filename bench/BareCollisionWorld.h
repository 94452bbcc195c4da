#pragma once

#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

// Bullet alone, for the benchmarks that compare a query of ours with the
// library's: a collision world of still objects and a contact counter.
struct BareCollisionWorld {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    std::vector<std::unique_ptr<btCollisionObject>> objects;

    void Add(btCollisionShape& shape, const btVector3& at) {
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(&shape);
        object->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        world.addCollisionObject(object.get());
        objects.push_back(std::move(object));
    }
    // How many contacts `query` makes with the world's objects.
    int Contacts(btCollisionObject& query) {
        CountContacts contacts;
        world.contactTest(&query, contacts);
        return contacts.Count;
    }

private:
    struct CountContacts : btCollisionWorld::ContactResultCallback {
        int Count = 0;
        btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int, const btCollisionObjectWrapper*,
                                 int, int) override {
            ++Count;
            return 0;
        }
    };
};
