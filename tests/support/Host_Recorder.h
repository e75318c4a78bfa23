// Records what leaves objects during a test: every outlet message and every
// console line. While it lives it is the runtime's outlet and console sink;
// on destruction the sinks in place before it are put back.
//
//     Host_Recorder rec;
//     host_send(x, 0, gensym("version"), 0, nullptr);
//     ASSERT_EQ(rec.count("version"), 1u);
//     EXPECT_EQ(rec.find("version")->outlet, 3);
//     EXPECT_EQ(rec.find("version")->text, "version 1.4.0");
//     EXPECT_TRUE(rec.has_line("doesn't understand"));
//     rec.clear();
//
// Texts: a message's text is its selector and atoms joined by blanks (longs
// "%ld", floats "%g", symbols by name); args is the same without the selector.
// A console line's text is kept as posted. Safe to feed from several threads.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "host_driver.h"

class Host_Recorder {
public:
    struct Message {
        t_object* object;
        long outlet;
        std::string selector;
        std::vector<atom> atoms;
        std::string args;  // the atoms as text
        std::string text;  // selector, then the atoms
    };
    struct Line {
        t_object* object;
        bool is_error;
        std::string text;
    };

    Host_Recorder();
    ~Host_Recorder();
    Host_Recorder(const Host_Recorder&) = delete;
    Host_Recorder& operator=(const Host_Recorder&) = delete;

    std::vector<Message> messages() const;
    // The messages of one outlet; of one object only when obj is given.
    std::vector<Message> on_outlet(long outlet, const t_object* obj = nullptr) const;
    size_t count(const std::string& selector) const;
    // The first message with this selector, or null (valid until clear()
    // or the recorder's end).
    const Message* find(const std::string& selector) const;

    std::vector<Line> lines() const;
    // Console lines whose text contains the part.
    size_t count_lines(const std::string& part) const;
    bool has_line(const std::string& part) const { return count_lines(part) > 0; }
    size_t error_count() const;

    void clear();

    static std::string atom_text(const atom& a);

private:
    static void on_message(void* ctx, t_object* obj, long outlet, symbol* sel, short ac, const atom* av);
    static void on_line(void* ctx, t_object* obj, int is_error, const char* text);

    mutable std::mutex lock;
    std::deque<Message> recorded;  // a deque keeps find()'s pointers valid while more arrive
    std::deque<Line> posted;
    host_outlet_sink previous_outlet_sink = nullptr;
    void* previous_outlet_ctx = nullptr;
    host_console_sink previous_console_sink = nullptr;
    void* previous_console_ctx = nullptr;
};
