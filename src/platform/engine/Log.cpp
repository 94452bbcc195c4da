/*
 * Stamps each log line with the current client's id, hands it to the live captures and then to one
 * shared stderr printer. Captures enrol in a global list when constructed and leave it when
 * destroyed. One mutex guards that list and each capture has another for its own lines; Write
 * takes the list lock first and a capture's lock inside it.
 */
#include "platform/engine/Log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "platform/engine/ClientContext.h"

namespace {
std::mutex capturesMutex;
std::vector<LogCapture*> captures;

spdlog::logger& Printer() {
    // Built once on first use; spdlog refuses a second logger registered under the same name.
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto l = spdlog::stderr_color_mt("zonefall");
        l->set_pattern("%H:%M:%S.%e %^%l%$ %v");
        l->set_level(spdlog::level::info);
        return l;
    }();
    return *logger;
}

spdlog::level::level_enum ToSpd(Log::Level level) {
    switch (level) {
        case Log::Level::Debug: return spdlog::level::debug;
        case Log::Level::Info: return spdlog::level::info;
        case Log::Level::Warning: return spdlog::level::warn;
        case Log::Level::Error: return spdlog::level::err;
    }
    return spdlog::level::info;
}
}  // namespace

void Log::Write(Level level, const std::string& text) {
    ClientContext* context = ClientContext::CurrentOrNull();
    Line line{level, context ? context->Id() : -1, text};
    {
        std::lock_guard lock(capturesMutex);
        // The list lock is held throughout, so a capture can't finish being destroyed on another
        // thread during Add.
        for (LogCapture* capture : captures) capture->Add(line);
    }
    if (context)
        Printer().log(ToSpd(level), "[{}] {}", context->Name(), text);
    else
        Printer().log(ToSpd(level), "{}", text);
}

void Log::SetPrintLevel(Level level) { Printer().set_level(ToSpd(level)); }

LogCapture::LogCapture() {
    std::lock_guard lock(capturesMutex);
    captures.push_back(this);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(capturesMutex);
    captures.erase(std::remove(captures.begin(), captures.end(), this), captures.end());
}

void LogCapture::Add(const Log::Line& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
}

// Returns a copy, which the caller can read while other threads keep logging.
std::vector<Log::Line> LogCapture::Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<Log::Line> LogCapture::Find(const std::string& text) const {
    std::lock_guard lock(mutex_);
    std::vector<Log::Line> found;
    for (const auto& line : lines_)
        if (line.Text.find(text) != std::string::npos) found.push_back(line);
    return found;
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}
