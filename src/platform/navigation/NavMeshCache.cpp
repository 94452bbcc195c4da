/*
 * Stores one navigation mesh per file and reads it back only after checking it from the outside
 * in. Save lays out the magic, version, key, Detour parameters and tiles in one buffer, appends a
 * hash of those bytes, and moves the result into place through a temporary file. Load checks the
 * file size and checksum first, then reads the same fields in the same order, so a change to one
 * method needs the matching change in the other. Refusals end in a null mesh or false and not in
 * an exception of their own, so a caller can carry on without the cache.
 */
#include "platform/navigation/NavMeshCache.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/engine/Log.h"
#include "platform/navigation/NavHash.h"

namespace {
constexpr char MAGIC[8] = {'Z', 'F', 'N', 'A', 'V', 'M', 'S', 'H'};
// Raise this when the layout changes: Load refuses a file of another version, and the mesh is then
// built and saved anew.
constexpr uint32_t FORMAT_VERSION = 1;
// A tile count or size beyond these is damage, not a map.
constexpr uint32_t MAX_TILES = 1u << 16;
constexpr uint32_t MAX_TILE_BYTES = 64u << 20;
// Compared with the size on disk before the file is read into memory.
constexpr uintmax_t MAX_FILE_BYTES = 512u << 20;

// Appends values as they lie in memory, so the files hold the byte order and type sizes of the
// machine that wrote them. Value is meant for plain types without pointers.
class Writer {
public:
    std::vector<unsigned char> Bytes;
    void Raw(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        Bytes.insert(Bytes.end(), p, p + size);
    }
    template <class T> void Value(const T& v) { Raw(&v, sizeof(v)); }
};

// Reads front to back and never past end_. A read that does not fit returns false and leaves both
// the output and the position as they were.
class Reader {
public:
    explicit Reader(const std::vector<unsigned char>& bytes, size_t end) : bytes_(bytes), end_(end) {}
    bool Raw(void* out, size_t size) {
        // at_ never exceeds end_, so the subtraction cannot wrap; at_ + size could, for a huge
        // size.
        if (size > end_ - at_) return false;
        std::memcpy(out, bytes_.data() + at_, size);
        at_ += size;
        return true;
    }
    template <class T> bool Value(T& v) { return Raw(&v, sizeof(v)); }
    bool AtEnd() const { return at_ == end_; }

private:
    // Held by reference, so the buffer must outlive the reader.
    const std::vector<unsigned char>& bytes_;
    size_t end_;
    size_t at_ = 0;
};
}  // namespace

std::filesystem::path NavMeshCache::FileFor(uint64_t key) const {
    // Sixteen digits with leading zeros, so key 255 gives navmesh-00000000000000ff.bin.
    return folder_ / fmt::format("navmesh-{:016x}.bin", key);
}

std::shared_ptr<const NavMesh> NavMeshCache::Load(uint64_t key) const {
    std::filesystem::path path = FileFor(key);
    std::error_code error;
    auto fileSize = std::filesystem::file_size(path, error);
    // The usual case of a map not cached yet, so nothing is logged.
    if (error) return nullptr;
    if (fileSize > MAX_FILE_BYTES) {
        Log::Warning("NavMeshCache::Load - {} ignored: {} bytes is too large", path.string(), fileSize);
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto refuse = [&](const char* why) -> std::shared_ptr<const NavMesh> {
        Log::Warning("NavMeshCache::Load - {} ignored: {}", path.string(), why);
        return nullptr;
    };
    uint64_t checksum = 0;
    // Without this, the subtraction below would wrap for a file shorter than a checksum.
    if (bytes.size() < sizeof(MAGIC) + sizeof(checksum)) return refuse("too short");
    size_t body = bytes.size() - sizeof(checksum);
    // Copied and not cast, because the offset depends on the tile sizes and need not be aligned
    // for a 64-bit read.
    std::memcpy(&checksum, bytes.data() + body, sizeof(checksum));
    NavHash hash;
    hash.Add(bytes.data(), body);
    if (hash.Value() != checksum) return refuse("checksum mismatch");

    // Ends at the body, so a field can never be read out of the checksum.
    Reader r(bytes, body);
    char magic[sizeof(MAGIC)];
    uint32_t version = 0, tileCount = 0;
    uint64_t fileKey = 0;
    dtNavMeshParams params{};
    if (!r.Raw(magic, sizeof(magic)) || std::memcmp(magic, MAGIC, sizeof(MAGIC)) != 0) return refuse("not a mesh file");
    if (!r.Value(version) || version != FORMAT_VERSION) return refuse("another format version");
    // The key inside the file counts, not its name: a file renamed to another key is refused.
    if (!r.Value(fileKey) || fileKey != key) return refuse("another key");
    if (!r.Raw(params.orig, sizeof(params.orig)) || !r.Value(params.tileWidth) || !r.Value(params.tileHeight) ||
        !r.Value(params.maxTiles) || !r.Value(params.maxPolys) || !r.Value(tileCount))
        return refuse("truncated");
    // maxTiles is tested for being positive before the cast, which would turn -1 into about four
    // billion and let any count pass.
    if (tileCount > MAX_TILES || params.maxTiles <= 0 || tileCount > static_cast<uint32_t>(params.maxTiles))
        return refuse("bad tile count");
    std::vector<NavMesh::Tile> tiles(tileCount);
    for (NavMesh::Tile& tile : tiles) {
        uint32_t size = 0;
        if (!r.Value(tile.X) || !r.Value(tile.Z) || !r.Value(size)) return refuse("truncated");
        // Checked before the resize, so a bad size cannot ask for a huge allocation.
        if (size > MAX_TILE_BYTES) return refuse("bad tile size");
        tile.Data.resize(size);
        if (!r.Raw(tile.Data.data(), size)) return refuse("truncated");
    }
    if (!r.AtEnd()) return refuse("trailing bytes");
    auto mesh = NavMesh::Create(key, params, std::move(tiles));
    if (!mesh) return refuse("a tile is damaged");
    return mesh;
}

// Returns false, with a log line, when the file cannot be written or renamed; the mesh itself is
// not touched.
bool NavMeshCache::Save(const NavMesh& mesh) const {
    Writer w;
    const dtNavMeshParams& params = mesh.Params();
    w.Raw(MAGIC, sizeof(MAGIC));
    w.Value(FORMAT_VERSION);
    w.Value(mesh.Key());
    w.Raw(params.orig, sizeof(params.orig));
    w.Value(params.tileWidth);
    w.Value(params.tileHeight);
    w.Value(params.maxTiles);
    w.Value(params.maxPolys);
    // Counts and sizes are narrowed to 32 bits, the width Load reads them back with.
    w.Value(static_cast<uint32_t>(mesh.Tiles().size()));
    for (const NavMesh::Tile& tile : mesh.Tiles()) {
        w.Value(tile.X);
        w.Value(tile.Z);
        w.Value(static_cast<uint32_t>(tile.Data.size()));
        w.Raw(tile.Data.data(), tile.Data.size());
    }
    // Hashes all that was written so far, so nothing but the checksum itself may be added after
    // this.
    NavHash hash;
    hash.Add(w.Bytes.data(), w.Bytes.size());
    w.Value(hash.Value());

    std::error_code error;
    // A failure is not handled here; it shows when the temporary file cannot be opened.
    std::filesystem::create_directories(folder_, error);
    std::filesystem::path path = FileFor(mesh.Key());
    // A name of its own per writer, so two processes saving at once never share a half-written file.
    std::filesystem::path temporary = path;
    // The process id tells processes apart and the counter tells saves within one process apart,
    // threads included.
    static std::atomic<unsigned> saves{0};
    temporary += fmt::format(".{}-{}.tmp", ::getpid(), saves++);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(w.Bytes.data()), static_cast<std::streamsize>(w.Bytes.size()));
        // Closed before the test, because buffered bytes may only reach the disk now and a full
        // disk would show up here.
        out.close();
        if (!out) {
            Log::Warning("NavMeshCache::Save - could not write {}", temporary.string());
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    // The temporary file lies in the same folder, so this is a rename within one file system and
    // replaces an older file in one step.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        Log::Warning("NavMeshCache::Save - could not replace {}: {}", path.string(), error.message());
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}
