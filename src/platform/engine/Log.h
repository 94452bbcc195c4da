#pragma once

#include <fmt/format.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The one logging facade of the game. Lines carry the current client's name
// so that the logs of several clients in one process can be told apart.
class Log {
public:
    enum class Level { Debug = 0, Info = 1, Warning = 2, Error = 3 };

    struct Line {
        Level Severity;
        int ClientId;  // -1 when no client was current
        std::string Text;
    };

    template <class... Args>
    static void Debug(fmt::format_string<Args...> format, Args&&... args) {
        Write(Level::Debug, fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    static void Info(fmt::format_string<Args...> format, Args&&... args) {
        Write(Level::Info, fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    static void Warning(fmt::format_string<Args...> format, Args&&... args) {
        Write(Level::Warning, fmt::format(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    static void Error(fmt::format_string<Args...> format, Args&&... args) {
        Write(Level::Error, fmt::format(format, std::forward<Args>(args)...));
    }

    static void Write(Level level, const std::string& text);

    // Lines below this level are not printed (they still reach captures).
    static void SetPrintLevel(Level level);
};

// Records every line written while it exists; tests read what was logged.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Log::Line> Lines() const;
    // Lines that contain the given text.
    std::vector<Log::Line> Find(const std::string& text) const;
    bool Contains(const std::string& text) const { return !Find(text).empty(); }
    void Clear();

private:
    friend class Log;
    void Add(const Log::Line& line);
    mutable std::mutex mutex_;
    std::vector<Log::Line> lines_;
};
