#pragma once

#include <benchmark/benchmark.h>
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
    // Times the contact test of a still query of `shape` at `at` against the world.
    void TimeContacts(benchmark::State& state, btCollisionShape& shape, const btVector3& at) {
        btCollisionObject query;
        query.setCollisionShape(&shape);
        query.setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
        int found = 0;
        for (auto _ : state) found += Contacts(query);
        benchmark::DoNotOptimize(found);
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
