/*
 * Records engine output in memory: log lines with their level, and the messages, captures and
 * notes the engine sends, each in a list of its own. All the lists share lines_lock, and every
 * reader returns a copy.
 */
#include "Recording_Output.h"

#include <cstdarg>
#include <cstdio>

#include "AtomList.h"
#include "Host_Recorder.h"

void Recording_Output::add(const char* level, const char* fmt, va_list args) {
    // Only log lines depend on the recording flag. Messages, captures and notes are kept whether
    // it is set or not.
    if (!recording) return;
    char buf[1024];
    // A formatted line longer than 1023 characters is cut short.
    std::vsnprintf(buf, sizeof buf, fmt, args);
    std::lock_guard<std::mutex> guard(lines_lock);
    lines.push_back({level, buf});
}

// Each level method records under its own name as the level, so debug() lines are what
// count("debug", ...) and at("debug") see.
#define RECORDING_LEVEL(name)                        \
    void Recording_Output::name(const char* fmt, ...) { \
        va_list args;                                \
        va_start(args, fmt);                         \
        add(#name, fmt, args);                       \
        va_end(args);                                \
    }
RECORDING_LEVEL(info)
RECORDING_LEVEL(warn)
RECORDING_LEVEL(err)
RECORDING_LEVEL(debug)
RECORDING_LEVEL(trace)
#undef RECORDING_LEVEL

std::vector<std::string> Recording_Output::at(const std::string& level) const {
    std::vector<std::string> out;
    std::lock_guard<std::mutex> guard(lines_lock);
    for (const Line& l : lines)
        if (l.level == level) out.push_back(l.text);
    return out;
}

// An empty part counts every line of the level.
int Recording_Output::count(const std::string& level, const std::string& part) const {
    int n = 0;
    std::lock_guard<std::mutex> guard(lines_lock);
    for (const Line& l : lines)
        if (l.level == level && l.text.find(part) != std::string::npos) ++n;
    return n;
}

void Recording_Output::add_message(std::string text) {
    std::lock_guard<std::mutex> guard(lines_lock);
    sent.push_back(std::move(text));
}

namespace {

// Each atom is appended with a blank before it. An empty list leaves the text as given.
std::string list_text(std::string text, const AtomList& list) {
    for (long i = 0; i < list.size(); ++i) text += " " + Host_Recorder::atom_text(list.argv()[i]);
    return text;
}

}  // namespace

void Recording_Output::multi(const AtomList& list) {
    // With a null selector the text starts with a blank, so the atoms 1 and 2 give " 1 2".
    add_message(list_text(list.selector ? list.selector->s_name : "", list));
}

void Recording_Output::capture(const AtomList& list) {
    // The text is built before the lock is taken.
    std::string text = list_text("capture", list);
    std::lock_guard<std::mutex> guard(lines_lock);
    captured.push_back(std::move(text));
}

void Recording_Output::note(const AtomList& list) {
    std::lock_guard<std::mutex> guard(lines_lock);
    sent_notes.push_back(list_text("note", list));
}

std::vector<std::string> Recording_Output::notes() const {
    std::lock_guard<std::mutex> guard(lines_lock);
    return sent_notes;
}

void Recording_Output::multi(const std::string& name, int value) {
    // multi("master", 1) records "master 1", the message Fake_App::open sends.
    add_message(name + " " + std::to_string(value));
}

void Recording_Output::multi(const std::string& name, const std::string& text) {
    add_message(name + " " + text);
}

std::vector<std::string> Recording_Output::messages() const {
    std::lock_guard<std::mutex> guard(lines_lock);
    return sent;
}

std::vector<std::string> Recording_Output::captures() const {
    std::lock_guard<std::mutex> guard(lines_lock);
    return captured;
}
