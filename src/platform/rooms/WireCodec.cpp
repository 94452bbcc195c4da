/*
 * Turns wire values into tagged little-endian bytes and back. On the way out PutValue writes the
 * tag and PutContent the content, the two calling each other for nested items. On the way in
 * Cursor::Value reads the same layout, so a change to one side needs the matching change on the
 * other. A broken limit throws WireError in both directions: Append, AppendField and Encode let it
 * out to their caller, while Reader::Read turns it into false and a reason. Reader owns the offset
 * and lends it to a new Cursor for each value, which is how values follow one another in one
 * buffer.
 */
#include "platform/rooms/WireCodec.h"

#include <cstring>
#include <stdexcept>

namespace {
// Carries a refusal out through any depth of nested calls. The type is local to this file, so code
// elsewhere catches a failed encoding as std::runtime_error.
struct WireError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void PutU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
// Shifting fixes the byte order whatever the host's own is: 258 goes out as 2, 1, 0, 0.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutI32(std::vector<uint8_t>& out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }
void PutF32(std::vector<uint8_t>& out, float v) {
    uint32_t bits;
    // Copies the bit pattern rather than converting the number, so the reader gets back the same
    // float; PutU32 then settles the byte order.
    std::memcpy(&bits, &v, 4);
    PutU32(out, bits);
}
void PutF64(std::vector<uint8_t>& out, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    PutU64(out, bits);
}
void PutLength(std::vector<uint8_t>& out, size_t length, size_t limit, const char* what) {
    // Checked before the count is written. The limits passed in are far below 2^32, so the cast
    // that follows loses nothing.
    if (length > limit) throw WireError(std::string("WireCodec - ") + what + " too long to send");
    PutU32(out, static_cast<uint32_t>(length));
}
void PutString(std::vector<uint8_t>& out, const std::string& s) {
    PutLength(out, s.size(), WireCodec::MAX_STRING_BYTES, "string");
    out.insert(out.end(), s.begin(), s.end());
}
void PutVec2(std::vector<uint8_t>& out, const Vector2& v) {
    PutF32(out, v.x);
    PutF32(out, v.y);
}
void PutVec3(std::vector<uint8_t>& out, const Vector3& v) {
    PutF32(out, v.x);
    PutF32(out, v.y);
    PutF32(out, v.z);
}

// Declared ahead because PutContent and PutValue call each other.
void PutValue(std::vector<uint8_t>& out, const WireValue& value, int depth);

// The content of one value after its type tag.
template <class T>
void PutContent(std::vector<uint8_t>& out, const T& v, int depth) {
    // Null has no content, so its tag is the whole value: one byte.
    if constexpr (std::is_same_v<T, std::monostate>) {
    } else if constexpr (std::is_same_v<T, bool>) {
        PutU8(out, v ? 1 : 0);
    } else if constexpr (std::is_same_v<T, uint8_t>) {
        PutU8(out, v);
    } else if constexpr (std::is_same_v<T, int32_t>) {
        PutI32(out, v);
    } else if constexpr (std::is_same_v<T, float>) {
        PutF32(out, v);
    } else if constexpr (std::is_same_v<T, double>) {
        PutF64(out, v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        PutString(out, v);
    } else if constexpr (std::is_same_v<T, Vector2>) {
        PutVec2(out, v);
    } else if constexpr (std::is_same_v<T, Vector3>) {
        PutVec3(out, v);
    } else if constexpr (std::is_same_v<T, Quaternion>) {
        // The scalar part goes first; Cursor::Value reads the four in this order.
        PutF32(out, v.w);
        PutF32(out, v.x);
        PutF32(out, v.y);
        PutF32(out, v.z);
    } else if constexpr (std::is_same_v<T, WireTable>) {
        PutLength(out, v.size(), WireCodec::MAX_TABLE_ENTRIES, "table");
        for (auto& [key, item] : v) {
            // Entries go out in the table's iteration order. That order has to be ascending by
            // key, because the reader refuses a key that does not come after the one before it.
            PutString(out, key);
            PutValue(out, item, depth + 1);
        }
    } else {
        PutLength(out, v.size(), WireCodec::MAX_ARRAY_LENGTH, "array");
        for (auto& item : v) {
            using Item = std::decay_t<decltype(item)>;
            // Items of a typed array carry no tag of their own, as the array's tag already gives
            // their type; items of a mixed array go through PutValue and do. The ints 1 and 2 take
            // 1 + 4 + 2 * 4 = 13 bytes as an int array, but 1 + 4 + 2 * 5 = 15 as a mixed one.
            if constexpr (std::is_same_v<Item, uint8_t>)
                PutU8(out, item);
            else if constexpr (std::is_same_v<Item, int32_t>)
                PutI32(out, item);
            else if constexpr (std::is_same_v<Item, float>)
                PutF32(out, item);
            else if constexpr (std::is_same_v<Item, std::string>)
                PutString(out, item);
            else if constexpr (std::is_same_v<Item, Vector2>)
                PutVec2(out, item);
            else if constexpr (std::is_same_v<Item, Vector3>)
                PutVec3(out, item);
            else
                PutValue(out, item, depth + 1);
        }
    }
}

// Measures the whole buffer, including what the caller had in it before this value. The check
// comes after the bytes are appended, so when it throws, `out` keeps the partial output and should
// be discarded.
void CheckSize(const std::vector<uint8_t>& out) {
    if (out.size() > WireCodec::MAX_MESSAGE_BYTES) throw WireError("WireCodec - value too large to send");
}

// The outermost value has depth 0 and items of a table or mixed array one more than their
// container, so with MAX_DEPTH at 8 a value may sit inside eight containers but not nine. The size
// check runs after each nested value too, which stops an oversized container before all its items
// are written.
void PutValue(std::vector<uint8_t>& out, const WireValue& value, int depth) {
    if (depth > WireCodec::MAX_DEPTH) throw WireError("WireCodec - value nested too deeply to send");
    PutU8(out, static_cast<uint8_t>(value.Type()));
    std::visit([&](const auto& v) { PutContent(out, v, depth); }, value.Raw());
    CheckSize(out);
}

// The type tag of a wire type: its place among the kinds a WireValue holds.
template <class T, size_t I = 0>
constexpr uint8_t TagOf() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, WireValue::Storage>, T>)
        return static_cast<uint8_t>(I);
    else
        return TagOf<T, I + 1>();
}

// Reads primitives and whole values from a byte span, throwing WireError on malformed input. The
// offset is a reference to the caller's, so progress shows there at once, even when a later read
// throws.
class Cursor {
public:
    Cursor(std::span<const uint8_t> bytes, size_t& offset) : bytes_(bytes), offset_(offset) {}

    void Need(size_t n) {
        // The subtraction cannot wrap, because the offset moves only over bytes already checked
        // and so never passes the end.
        if (bytes_.size() - offset_ < n) throw WireError("truncated at byte " + std::to_string(offset_));
    }
    uint8_t U8() {
        Need(1);
        return bytes_[offset_++];
    }
    uint32_t U32() {
        Need(4);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes_[offset_ + i]) << (8 * i);
        offset_ += 4;
        return v;
    }
    uint64_t U64() {
        Need(8);
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(bytes_[offset_ + i]) << (8 * i);
        offset_ += 8;
        return v;
    }
    float F32() {
        uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    double F64() {
        uint64_t bits = U64();
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // A count, checked against its limit and against the bytes left (each item takes at least `minItemBytes`).
    size_t Length(size_t limit, size_t minItemBytes, const char* what) {
        uint32_t n = U32();
        if (n > limit) throw WireError(std::string(what) + " of " + std::to_string(n) + " exceeds " + std::to_string(limit));
        // Refuses a count the remaining bytes cannot hold before anything is allocated for it: 10
        // Vector3 items need at least 120 bytes, so with 100 left the array fails here. The 64-bit
        // product cannot overflow.
        if (minItemBytes > 0 && static_cast<uint64_t>(n) * minItemBytes > bytes_.size() - offset_)
            throw WireError(std::string(what) + " of " + std::to_string(n) + " is truncated");
        return n;
    }
    std::string String() {
        size_t n = Length(WireCodec::MAX_STRING_BYTES, 1, "string");
        // Length has already established that n bytes remain, so this copy needs no check of its
        // own.
        std::string s(reinterpret_cast<const char*>(bytes_.data() + offset_), n);
        offset_ += n;
        return s;
    }
    Vector2 Vec2() {
        float x = F32();
        float y = F32();
        return {x, y};
    }
    Vector3 Vec3() {
        float x = F32();
        float y = F32();
        float z = F32();
        return {x, y, z};
    }

    template <class T, class F>
    std::vector<T> Array(size_t minItemBytes, F&& readItem) {
        // Reserving n is bounded by both the array limit and the input's real size, since Length
        // has checked each.
        size_t n = Length(WireCodec::MAX_ARRAY_LENGTH, minItemBytes, "array");
        std::vector<T> items;
        items.reserve(n);
        for (size_t i = 0; i < n; ++i) items.push_back(readItem());
        return items;
    }

    WireValue Value(int depth) {
        // Same bound as in PutValue, so whatever nesting can be sent can be read. It also caps the
        // recursion that input can cause.
        if (depth > WireCodec::MAX_DEPTH) throw WireError("nested deeper than " + std::to_string(WireCodec::MAX_DEPTH));
        uint8_t tag = U8();
        if (tag >= WIRE_TYPE_COUNT) throw WireError("unknown type tag " + std::to_string(tag));
        switch (static_cast<WireType>(tag)) {
        case WireType::Null: return {};
        case WireType::Bool: {
            uint8_t b = U8();
            // Accepting other non-zero bytes would give true several encodings.
            if (b > 1) throw WireError("bool byte " + std::to_string(b));
            return b == 1;
        }
        case WireType::Byte: return U8();
        case WireType::Int: return static_cast<int32_t>(U32());
        case WireType::Float: return F32();
        case WireType::Double: return F64();
        case WireType::String: return String();
        case WireType::Vector2: return Vec2();
        case WireType::Vector3: return Vec3();
        case WireType::Rotation: {
            // Read into locals first, because the order in which constructor arguments are
            // evaluated is unspecified and the bytes must be taken as w, x, y, z.
            float w = F32();
            float x = F32();
            float y = F32();
            float z = F32();
            return Quaternion(w, x, y, z);
        }
        case WireType::ByteArray: return Array<uint8_t>(1, [&] { return U8(); });
        case WireType::IntArray: return Array<int32_t>(4, [&] { return static_cast<int32_t>(U32()); });
        case WireType::FloatArray: return Array<float>(4, [&] { return F32(); });
        // The size passed is the least an item can take: an empty string is still its 4 length
        // bytes, and in a mixed array a null is still 1 tag byte.
        case WireType::StringArray: return Array<std::string>(4, [&] { return String(); });
        case WireType::Vector2Array: return Array<Vector2>(8, [&] { return Vec2(); });
        case WireType::Vector3Array: return Array<Vector3>(12, [&] { return Vec3(); });
        case WireType::MixedArray: return Array<WireValue>(1, [&] { return Value(depth + 1); });
        case WireType::Table: {
            // The smallest entry is 5 bytes: 4 for the length of an empty key and 1 for a null's
            // tag.
            size_t n = Length(WireCodec::MAX_TABLE_ENTRIES, 5, "table");
            WireTable table;
            const std::string* last = nullptr;
            for (size_t i = 0; i < n; ++i) {
                std::string key = String();
                // Strictly ascending keys rule out duplicates and leave one accepted order per
                // table: after "b", both "a" and a second "b" are refused. It also makes the end
                // of the table the right insertion hint.
                if (last && !(*last < key)) throw WireError("table key \"" + key + "\" out of order or repeated");
                auto it = table.emplace_hint(table.end(), std::move(key), Value(depth + 1));
                last = &it->first;
            }
            return table;
        }
        }
        throw WireError("unknown type tag " + std::to_string(tag));
    }

private:
    std::span<const uint8_t> bytes_;
    size_t& offset_;
};
}  // namespace

void WireCodec::Append(std::vector<uint8_t>& out, const WireValue& value) { PutValue(out, value, 0); }

std::vector<uint8_t> WireCodec::Encode(const WireValue& value) {
    std::vector<uint8_t> out;
    Append(out, value);
    return out;
}

template <class T>
void WireCodec::AppendField(std::vector<uint8_t>& out, const T& value) {
    if constexpr (std::is_same_v<T, WireValue>) {
        PutValue(out, value, 0);
    } else {
        // Has to produce what PutValue would for the same value, so the tag, the depth of 0 and
        // the size check all match it.
        PutU8(out, TagOf<T>());
        PutContent(out, value, 0);
        CheckSize(out);
    }
}

// The template's body is visible only in this file, so other files can link just the types
// instantiated here. A new wire type needs its own line.
template void WireCodec::AppendField(std::vector<uint8_t>&, const WireValue&);
template void WireCodec::AppendField(std::vector<uint8_t>&, const bool&);
template void WireCodec::AppendField(std::vector<uint8_t>&, const uint8_t&);
template void WireCodec::AppendField(std::vector<uint8_t>&, const int32_t&);
template void WireCodec::AppendField(std::vector<uint8_t>&, const float&);
template void WireCodec::AppendField(std::vector<uint8_t>&, const double&);
template void WireCodec::AppendField(std::vector<uint8_t>&, const std::string&);
template void WireCodec::AppendField(std::vector<uint8_t>&, const Vector2&);
template void WireCodec::AppendField(std::vector<uint8_t>&, const Vector3&);
template void WireCodec::AppendField(std::vector<uint8_t>&, const Quaternion&);
template void WireCodec::AppendField(std::vector<uint8_t>&, const std::vector<uint8_t>&);
template void WireCodec::AppendField(std::vector<uint8_t>&, const std::vector<int32_t>&);
template void WireCodec::AppendField(std::vector<uint8_t>&, const std::vector<float>&);
template void WireCodec::AppendField(std::vector<uint8_t>&, const std::vector<std::string>&);
template void WireCodec::AppendField(std::vector<uint8_t>&, const std::vector<Vector2>&);
template void WireCodec::AppendField(std::vector<uint8_t>&, const std::vector<Vector3>&);
template void WireCodec::AppendField(std::vector<uint8_t>&, const WireArray&);
template void WireCodec::AppendField(std::vector<uint8_t>&, const WireTable&);

bool WireCodec::Reader::Read(WireValue& out) {
    size_t start = offset_;
    try {
        // Applies to the whole buffer, not to the value about to be read.
        if (bytes_.size() > MAX_MESSAGE_BYTES) throw WireError("message of " + std::to_string(bytes_.size()) + " bytes is too large");
        Cursor cursor(bytes_, offset_);
        // Assigned only once the value has been read completely, so `out` is untouched on failure.
        out = cursor.Value(0);
        return true;
    } catch (const WireError& e) {
        // Goes back to the start of the value, as the cursor may have stopped in the middle of it.
        // Reading again then fails in the same way.
        offset_ = start;
        error_ = e.what();
        return false;
    }
}

// Takes one raw byte with no type tag, for data placed between values. At the end of the buffer it
// fails without moving. As in Read, success does not clear an earlier error, so Error() is
// meaningful only after a false result.
bool WireCodec::Reader::ReadByte(uint8_t& out) {
    if (offset_ >= bytes_.size()) {
        error_ = "truncated at byte " + std::to_string(offset_);
        return false;
    }
    out = bytes_[offset_++];
    return true;
}

std::optional<WireValue> WireCodec::Decode(std::span<const uint8_t> bytes, std::string* error) {
    Reader reader(bytes);
    WireValue value;
    if (!reader.Read(value)) {
        if (error) *error = reader.Error();
        return std::nullopt;
    }
    // Two encoded nulls, for example, are refused here although the first is valid; Reader is the
    // way to take several values.
    if (!reader.AtEnd()) {
        if (error) *error = "trailing bytes after the value";
        return std::nullopt;
    }
    return value;
}
