#pragma once

#include <string>

#include "platform/rooms/WireConvert.h"
#include "platform/rooms/WireValue.h"

// The values one view's observed components write at a serialisation tick
// (on the owner) or read back in the same order (everywhere else).
class ViewStream {
public:
    static ViewStream ForWriting() { return ViewStream(true, {}); }
    static ViewStream ForReading(WireArray values) { return ViewStream(false, std::move(values)); }

    bool IsWriting() const { return writing_; }
    bool IsReading() const { return !writing_; }

    template <class T>
    void Write(const T& value) {
        if (writing_) values_.push_back(ToWire(value));
    }
    // False when the next value is missing or of another type; the stream is then failed.
    template <class T>
    bool Read(T& out) {
        if (writing_ || failed_) return false;
        if (next_ >= values_.size()) return Fail("no value left");
        const WireValue& value = values_[next_];
        if (!WireConvert<T>::From(value, out))
            return Fail(std::string("value ") + std::to_string(next_) + " is " + WireTypeName(value.Type()) + ", expected " +
                        WireTypeName(WireConvert<T>::Type));
        ++next_;
        return true;
    }

    bool Failed() const { return failed_; }
    const std::string& Error() const { return error_; }
    const WireArray& Values() const { return values_; }

private:
    ViewStream(bool writing, WireArray values) : writing_(writing), values_(std::move(values)) {}
    bool Fail(std::string why) {
        failed_ = true;
        error_ = std::move(why);
        return false;
    }

    bool writing_;
    WireArray values_;
    size_t next_ = 0;
    bool failed_ = false;
    std::string error_;
};
