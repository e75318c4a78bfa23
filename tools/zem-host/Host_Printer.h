// Prints what the host shows: every outlet message and console line, plus
// the tool's own lines, one line each, in the order they happen:
//
//   [NAME] out N: SELECTOR ATOMS...   a message on outlet N of object NAME
//   [NAME] post: TEXT                 a console line of the object
//   [NAME] error: TEXT                an error line of the object
//   [NAME] error (line N): TEXT       the same, while script line N runs
//   [max] post: TEXT                  a console line of no object (also error:)
//   [?] ...                           an object the script did not name
//
// A console line written without an object is the line of the object the
// runtime acts for on that thread (its message, clock, deferred call or
// free function runs), when the script named that object; else of no
// object.
//
// Atoms are written as script words (Atom_Text). A console text that holds
// several lines prints as several lines with the same prefix; one trailing
// newline is dropped, as the host's console does.
//
// An object prints while it is being made, before the tool knows its
// pointer: between begin_creation and end_creation lines are held back, and
// then printed in order with the new object's name (lines without object
// included).
//
// While it exists it is the runtime's outlet and console sink; the sinks in
// place before are put back when it goes. Lines may come from any thread.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host_driver.h"

class Host_Printer {
public:
    static constexpr const char* NO_OBJECT = "max";
    static constexpr const char* UNKNOWN_OBJECT = "?";

    explicit Host_Printer(std::FILE* out);
    ~Host_Printer();
    Host_Printer(const Host_Printer&) = delete;
    Host_Printer& operator=(const Host_Printer&) = delete;

    // Around the making of an object; obj: the object made (it gets the
    // name shown for its lines), null when none was.
    void begin_creation();
    void end_creation(t_object* obj, const std::string& name);
    // After the object is freed: its pointer may be reused.
    void forget(t_object* obj);

    // A line of the tool's own (echo, script errors).
    void line(const std::string& text);

    // The script line running, 0 for none: the error lines that come
    // meanwhile, from any thread, show its number.
    void set_script_line(int number);
    // The console error lines so far (a text of several lines counts once).
    int error_count();

private:
    static void on_outlet(void* ctx, t_object* obj, long outlet, symbol* sel, short ac, const atom* av);
    static void on_console(void* ctx, t_object* obj, int is_error, const char* text);
    struct Held_Line {
        t_object* obj;
        std::string text;  // after the object's prefix
    };

    // Whose line it is: obj, or for none the object the runtime acts for.
    t_object* speaker_locked(t_object* obj) const;
    std::string prefix_locked(t_object* obj) const;
    // One line of an object's (or without object); held back during a creation.
    void object_line_locked(t_object* obj, const std::string& text);
    void write_locked(const std::string& text);

    std::FILE* out;
    std::mutex mutex;
    std::unordered_map<t_object*, std::string> names;
    bool creating = false;
    std::vector<Held_Line> held;
    int script_line = 0;
    int errors = 0;
    host_outlet_sink old_outlet_sink = nullptr;
    void* old_outlet_ctx = nullptr;
    host_console_sink old_console_sink = nullptr;
    void* old_console_ctx = nullptr;
};
