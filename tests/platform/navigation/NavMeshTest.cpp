/*
 * Follows a navigation mesh from scene colliders to routes and files. NavGeometry collects the
 * triangles, NavMeshBuilder turns them and the settings into a mesh, and NavQuery answers paths on
 * it. NavMeshCache saves a mesh under its key and loads it again, and NavMeshLibrary chooses
 * between a live mesh, a filed one and a new build. Two meshes are compared by their tile bytes or
 * by the routes they give, so the file tests depend on builds being repeatable down to the byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "NavFixture.h"
#include "platform/engine/Log.h"
#include "platform/navigation/NavHash.h"
#include "platform/navigation/NavMeshCache.h"
#include "platform/navigation/NavMeshLibrary.h"
#include "platform/navigation/NavQuery.h"
#include "platform/physics/MeshCollider.h"
#include "support/TestClient.h"

using namespace nav_fixture;

namespace {
// Sums the straight legs between neighbouring corners. No corners or a single one give 0, because
// the loop starts at the second.
float PathLength(const std::vector<Vector3>& corners) {
    float length = 0;
    for (size_t i = 1; i < corners.size(); ++i) length += Math::Distance(corners[i - 1], corners[i]);
    return length;
}

// Opened as binary so that no byte is translated on the way in. A file that cannot be opened gives
// an empty vector.
std::vector<unsigned char> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole file. The stream closes when the function returns, so the bytes are written
// out before the next Obtain reads them.
void WriteFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The route answers of a mesh between a few points around the building.
std::vector<std::vector<Vector3>> Answers(const std::shared_ptr<const NavMesh>& mesh) {
    // Replaces the mesh of the current query and leaves it set, so a caller needs a live client
    // and must not rely on the mesh it had before.
    NavQuery::Current().SetMesh(mesh);
    // Six points give 36 ordered pairs, including both directions and a point to itself.
    const Vector3 points[] = {{3, 0, 20}, {37, 0, 20}, {20, 0, 3}, {20, 0, 37}, {5, 0, 5}, {35, 0, 33}};
    std::vector<std::vector<Vector3>> answers;
    for (const Vector3& a : points)
        for (const Vector3& b : points) {
            std::vector<Vector3> corners;
            NavQuery::Current().FindPath(a, b, corners);
            // The status is not kept; a pair without a route shows up as an empty list.
            answers.push_back(corners);
        }
    return answers;
}
}  // namespace

TEST(NavGeometry, TakesTheStillSolidCollidersOfTheMapLayersOnly) {
    TestClient client;
    Scene& scene = client.GetScene();
    BuildTown(scene);
    // From here on come the colliders that must be left out: a trigger, one on a layer outside the
    // mask, one on a moving body and one on an inactive object. The ramp in between is the
    // exception and must be taken.
    AddBox(MakeObject(scene, "Trigger", Vector3(5, 1, 5), MAP_LAYER), Vector3(2), /*trigger*/ true);
    AddBox(MakeObject(scene, "OtherLayer", Vector3(8, 1, 8), 0), Vector3(2));
    SceneObject* crate = MakeObject(scene, "Crate", Vector3(30, 1, 30), MAP_LAYER);
    crate->Add<RigidBody>();
    AddBox(crate, Vector3(1));
    SceneObject* ramp = MakeObject(scene, "Ramp", Vector3(2, 0, 2), MAP_LAYER);
    // A single triangle in the object's own space. Its last corner (2, 1, 4) plus the object's
    // position (2, 0, 2) is the world point (4, 1, 6) looked for below.
    ramp->Add<MeshCollider>()->SetMesh({{0, 0, 0}, {0, 1, 4}, {2, 1, 4}}, {0, 1, 2});
    SceneObject* hidden = MakeObject(scene, "Hidden", Vector3(12, 1, 12), MAP_LAYER);
    AddBox(hidden, Vector3(2));
    hidden->SetActive(false);

    NavGeometry geometry = TownGeometry(scene);
    // The terrain's 20 x 20 cells, the building's 12 triangles and the ramp's one.
    EXPECT_EQ(geometry.TriangleCount(), 20u * 20u * 2u + 12u + 1u);
    // The highest point is the roof: centre 3 plus half height 3.
    EXPECT_FLOAT_EQ(geometry.Max().y, 6);
    EXPECT_FLOAT_EQ(geometry.Min().x, 0);
    EXPECT_FLOAT_EQ(geometry.Max().x, SIZE);
    // The ramp stands where its object is.
    const auto& v = geometry.Vertices();
    bool rampTop = false;
    // The vertices are a flat list of x, y, z, hence the stride of three. The values are small
    // whole numbers, so exact comparison works.
    for (size_t i = 0; i + 2 < v.size(); i += 3) rampTop |= v[i] == 4 && v[i + 1] == 1 && v[i + 2] == 6;
    EXPECT_TRUE(rampTop);
}

TEST(NavGeometry, LeavesOutTrianglesThatAreNotFiniteAndHashesByContent) {
    NavGeometry a, b;
    EXPECT_TRUE(a.AddTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}));
    // One bad coordinate drops the whole triangle, not just the corner.
    EXPECT_FALSE(a.AddTriangle({0, 0, 0}, {NAN, 0, 1}, {1, 0, 0}));
    EXPECT_FALSE(a.AddTriangle({0, 0, 0}, {0, 0, INFINITY}, {1, 0, 0}));
    EXPECT_EQ(a.TriangleCount(), 1u);
    b.AddTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    // Equal although a was also offered two bad triangles: refused ones leave no trace in the
    // hash.
    EXPECT_EQ(a.Hash(), b.Hash());
    // Adding the same triangle twice is different content, so duplicates change the hash.
    b.AddTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    EXPECT_NE(a.Hash(), b.Hash());
}

TEST(NavMeshBuilder, RefusesSettingsOutOfRangeAndEmptyGeometry) {
    NavGeometry geometry;
    geometry.AddBox(Vector3(0), Vector3(5, 0.1f, 5));
    struct Case {
        // Also the text that the exception message must contain, so the error names the setting at
        // fault.
        const char* Field;
        void (*Change)(NavMeshSettings&);
    } cases[] = {
        {"AgentRadius", [](NavMeshSettings& s) { s.AgentRadius = NAN; }},
        {"AgentHeight", [](NavMeshSettings& s) { s.AgentHeight = -1; }},
        {"AgentClimb", [](NavMeshSettings& s) { s.AgentClimb = INFINITY; }},
        {"AgentSlope", [](NavMeshSettings& s) { s.AgentSlope = 90; }},
        {"CellSize", [](NavMeshSettings& s) { s.CellSize = 0; }},
        {"CellHeight", [](NavMeshSettings& s) { s.CellHeight = 1e9f; }},
        {"TileSize", [](NavMeshSettings& s) { s.TileSize = 2; }},
    };
    for (const auto& c : cases) {
        // Starts again from the defaults, so exactly one setting is wrong in each case.
        NavMeshSettings settings;
        c.Change(settings);
        try {
            NavMeshBuilder::Build(geometry, settings);
            // Reached only if Build did not throw.
            ADD_FAILURE() << c.Field << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.Field), std::string::npos) << e.what();
        }
    }
    LogCapture log;
    // Empty geometry is not treated as a bad argument: the result is null with a log line, and
    // nothing is thrown.
    EXPECT_EQ(NavMeshBuilder::Build(NavGeometry(), NavMeshSettings()), nullptr);
    EXPECT_TRUE(log.Contains("no geometry"));
}

TEST(NavMesh, RoutesAroundABuildingAndNotThroughIt) {
    TestClient client;
    BuildTown(client.GetScene());
    NavMeshSettings settings;
    auto mesh = NavMeshBuilder::Build(TownGeometry(client.GetScene()), settings);
    ASSERT_NE(mesh, nullptr);
    EXPECT_GT(mesh->PolygonCount(), 0);
    NavQuery& query = NavQuery::Current();
    query.SetMesh(mesh);

    struct Case {
        // Straight across the building along x, along z, and diagonally from just outside one
        // corner to just outside the opposite one.
        Vector3 From, To;
    } cases[] = {{{3, 0, 20}, {37, 0, 20}}, {{20, 0, 2}, {20, 0, 38}}, {{13, 0, 13}, {27, 0, 27}}};
    for (const auto& c : cases) {
        std::vector<Vector3> corners;
        ASSERT_EQ(query.FindPath(c.From, c.To, corners), NavPathStatus::Complete);
        // The list includes the start and the end, so three corners mean at least one turn.
        ASSERT_GE(corners.size(), 3u) << "a straight line would cross the building";
        EXPECT_GT(PathLength(corners), Math::Distance(c.From, c.To) + 1);
        EXPECT_NEAR(Math::Distance(corners.back(), c.To), 0, 0.3f);
        // The legs are tested against the building grown by half the agent's radius, so a route
        // that merely scrapes along the wall fails too.
        for (size_t i = 1; i < corners.size(); ++i)
            EXPECT_FALSE(CrossesBuilding(corners[i - 1], corners[i], settings.AgentRadius * 0.5f))
                << "leg " << i << " cuts through the building";
    }
    // On the open ground the way is the straight line.
    std::vector<Vector3> corners;
    ASSERT_EQ(query.FindPath({3, 0, 3}, {37, 0, 3}, corners), NavPathStatus::Complete);
    // Just the start and the end: the line at z 3 stays far from the building, which begins at z
    // 15.
    EXPECT_EQ(corners.size(), 2u);
    // Off the mesh: beyond the ground, and deep inside the building.
    EXPECT_EQ(query.FindPath({3, 0, 3}, {80, 0, 80}, corners), NavPathStatus::None);
    // The vector still held the two corners of the previous route, so a failed search has to clear
    // it.
    EXPECT_TRUE(corners.empty());
    EXPECT_FALSE(query.NearestPoint(Vector3(NAN, 0, 0), NavQuery::SEARCH_EXTENT, nullptr));
}

TEST(NavMesh, ACachedMeshAnswersAsTheFreshlyBuiltOne) {
    TestClient client;
    BuildTown(client.GetScene());
    NavGeometry geometry = TownGeometry(client.GetScene());
    NavMeshSettings settings;
    auto fresh = NavMeshBuilder::Build(geometry, settings);
    ASSERT_NE(fresh, nullptr);
    NavMeshCache cache(client.DataDir() / "nav");
    ASSERT_TRUE(cache.Save(*fresh));
    EXPECT_TRUE(std::filesystem::exists(cache.FileFor(fresh->Key())));
    auto loaded = cache.Load(fresh->Key());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->PolygonCount(), fresh->PolygonCount());
    ASSERT_EQ(loaded->Tiles().size(), fresh->Tiles().size());
    // The tile bytes must be identical, which is stricter than comparing the routes below.
    for (size_t i = 0; i < fresh->Tiles().size(); ++i) EXPECT_EQ(loaded->Tiles()[i].Data, fresh->Tiles()[i].Data);
    EXPECT_EQ(Answers(loaded), Answers(fresh));
    // A build on one thread gives the same bytes as one on several.
    auto single = NavMeshBuilder::Build(geometry, settings, 1);
    ASSERT_EQ(single->Tiles().size(), fresh->Tiles().size());
    for (size_t i = 0; i < fresh->Tiles().size(); ++i) EXPECT_EQ(single->Tiles()[i].Data, fresh->Tiles()[i].Data);
    // No file is left half written beside it.
    int files = 0;
    // Adds 1 for a regular file and 0 for anything else; a leftover temporary file would make the
    // sum 2.
    for (auto& entry : std::filesystem::directory_iterator(client.DataDir() / "nav")) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(NavMeshLibrary, BuildsOnceFilesTheMeshAndRebuildsADamagedFile) {
    TestClient client;
    BuildTown(client.GetScene());
    NavGeometry geometry = TownGeometry(client.GetScene());
    NavMeshSettings settings;
    std::filesystem::path folder = client.DataDir() / "nav";
    NavMeshLibrary::Source source;
    std::filesystem::path file;
    std::vector<unsigned char> whole;
    {
        auto built = NavMeshLibrary::Obtain(geometry, settings, folder, &source);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(source, NavMeshLibrary::Source::Built);
        EXPECT_EQ(NavMeshLibrary::Obtain(geometry, settings, folder, &source), built);
        EXPECT_EQ(source, NavMeshLibrary::Source::Shared);
        file = NavMeshCache(folder).FileFor(built->Key());
        whole = ReadFile(file);
    }
    // The returned mesh is not kept, so it is gone after this statement and cannot be shared by
    // later calls.
    ASSERT_NE(NavMeshLibrary::Obtain(geometry, settings, folder, &source), nullptr);
    EXPECT_EQ(source, NavMeshLibrary::Source::Loaded);
    // Other settings are another mesh.
    NavMeshSettings wider = settings;
    // The settings are part of what identifies a mesh, so the filed one for the old radius must
    // not be used.
    wider.AgentRadius = 0.8f;
    ASSERT_NE(NavMeshLibrary::Obtain(geometry, wider, folder, &source), nullptr);
    EXPECT_EQ(source, NavMeshLibrary::Source::Built);

    // A tile whose counts say more than its blob holds, under a checksum that matches.
    std::vector<unsigned char> recounted = whole;
    // magic, version, key, origin, tile width and height, tile and polygon limits, tile count; x, z, size.
    size_t firstTile = 8 + 4 + 8 + 12 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4;
    dtMeshHeader header;
    // Copied out and back because an offset into a byte vector need not be aligned for the header
    // type.
    std::memcpy(&header, recounted.data() + firstTile, sizeof(header));
    header.polyCount += 1000;
    std::memcpy(recounted.data() + firstTile, &header, sizeof(header));
    NavHash rehash;
    // The checksum fills the last 8 bytes and covers everything before them. Recomputing it lets
    // the changed file pass that test, so only the check of the tile itself can refuse it.
    rehash.Add(recounted.data(), recounted.size() - 8);
    uint64_t checksum = rehash.Value();
    std::memcpy(recounted.data() + recounted.size() - 8, &checksum, 8);

    std::vector<unsigned char> flipped = whole;
    flipped[flipped.size() / 2] ^= 0x40;
    struct Case {
        const char* Name;
        std::vector<unsigned char> Bytes;
        // The message tells which check caught the damage: length first, then checksum, then the
        // tiles.
        const char* Log;
    } cases[] = {
        {"empty", {}, "too short"},
        {"truncated", std::vector<unsigned char>(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 3)),
         "checksum"},
        {"a flipped bit", flipped, "checksum"},
        {"garbage", std::vector<unsigned char>(4096, 0xAB), "checksum"},
        {"a tile's counts changed", recounted, "damaged"},
    };
    for (const auto& c : cases) {
        // No mesh from an earlier round is still held here, so Obtain has to read the damaged
        // file.
        WriteFile(file, c.Bytes);
        LogCapture log;
        auto mesh = NavMeshLibrary::Obtain(geometry, settings, folder, &source);
        ASSERT_NE(mesh, nullptr) << c.Name;
        EXPECT_EQ(source, NavMeshLibrary::Source::Built) << c.Name;
        EXPECT_TRUE(log.Contains(c.Log)) << c.Name;
        // Equal to the original bytes, so the next case starts from a sound file again.
        EXPECT_EQ(ReadFile(file), whole) << c.Name << ": the rebuilt mesh is filed again";
    }
}
