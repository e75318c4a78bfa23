// An output that keeps every line it is given, with its level, and every
// app message (multi) as text, so that tests can look for what the code
// promises. A message's text is its selector and atoms joined by blanks, as
// Host_Recorder writes them ("active 1 0", "control_surface push2").
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "IMAX_Lumadeck_Output.h"

class Recording_Output final : public IMAX_Lumadeck_Output {
public:
    struct Line {
        std::string level;
        std::string text;
    };

    void info(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void warn(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void err(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void debug(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void trace(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    bool is_debug() override { return debug_on; }
    bool is_trace() override { return true; }
    void note(const AtomList& list) override;
    // Kept as "capture" and the atoms, as the adapter would send them.
    void capture(const AtomList& list) override;
    void multi(const AtomList& list) override;
    void multi(const std::string& name, int value) override;
    void multi(const std::string& name, const std::string& text) override;

    // Lines of one level, in order.
    std::vector<std::string> at(const std::string& level) const;
    // Lines of one level that contain the text.
    int count(const std::string& level, const std::string& part) const;
    // The app messages, in order.
    std::vector<std::string> messages() const;
    // The capture lists, in order ("capture size 320 200").
    std::vector<std::string> captures() const;
    // The note lists, in order, as outlet 0 sends them: "note count 3".
    std::vector<std::string> notes() const;
    void clear() {
        std::lock_guard<std::mutex> guard(lines_lock);
        lines.clear();
        sent.clear();
        captured.clear();
        sent_notes.clear();
    }

    // The host console lines that only debug output posts.
    bool debug_on = false;
    // Off: lines are dropped, for loops that would flood the record.
    std::atomic<bool> recording{true};
    // Read it directly only when no other thread still logs.
    std::vector<Line> lines;

private:
    // The matrices log from every thread that draws.
    mutable std::mutex lines_lock;
    void add(const char* level, const char* fmt, va_list args);
    void add_message(std::string text);
    std::vector<std::string> sent;
    std::vector<std::string> captured;
    std::vector<std::string> sent_notes;
};
