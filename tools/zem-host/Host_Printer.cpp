/*
 * Routes the runtime's outlet and console output into numbered text lines on one stream. The
 * constructor saves the old sinks and installs its static callbacks, and the destructor puts the
 * old ones back. Both callbacks build the text and then pass through object_line_locked, which
 * holds lines back while an object is being created. One mutex guards the name map, the held
 * lines, the script line and the error count, because callbacks may come from any thread.
 */
#include "Host_Printer.h"

#include "Atom_Text.h"

Host_Printer::Host_Printer(std::FILE* out) : out(out) {
    // The previous sinks are read before this object's own are installed, so the destructor can
    // restore them exactly.
    host_get_outlet_sink(&old_outlet_sink, &old_outlet_ctx);
    host_get_console_sink(&old_console_sink, &old_console_ctx);
    host_set_outlet_sink(&Host_Printer::on_outlet, this);
    host_set_console_sink(&Host_Printer::on_console, this);
}

Host_Printer::~Host_Printer() {
    host_set_outlet_sink(old_outlet_sink, old_outlet_ctx);
    host_set_console_sink(old_console_sink, old_console_ctx);
}

void Host_Printer::forget(t_object* obj) {
    std::lock_guard<std::mutex> lock(mutex);
    names.erase(obj);
}

void Host_Printer::begin_creation() {
    std::lock_guard<std::mutex> lock(mutex);
    creating = true;
}

void Host_Printer::end_creation(t_object* obj, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    // A failed creation (null obj) adds no name, and its held lines with no object then print
    // under the no-object prefix.
    if (obj) names[obj] = name;
    creating = false;
    // A line held without object came while the object was being made.
    for (const Held_Line& line : held) write_locked(prefix_locked(line.obj ? line.obj : obj) + line.text);
    held.clear();
}

void Host_Printer::line(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    write_locked(text);
}

void Host_Printer::set_script_line(int number) {
    std::lock_guard<std::mutex> lock(mutex);
    script_line = number;
}

int Host_Printer::error_count() {
    std::lock_guard<std::mutex> lock(mutex);
    return errors;
}

void Host_Printer::on_outlet(void* ctx, t_object* obj, long outlet, symbol* sel, short ac, const atom* av) {
    auto* self = static_cast<Host_Printer*>(ctx);
    std::lock_guard<std::mutex> lock(self->mutex);
    std::string text = " out " + std::to_string(outlet) + ":";
    if (sel) {
        atom selector;
        atom_setsym(&selector, sel);
        text += " " + Atom_Text::to_word(selector);
    }
    // With no atoms and no selector, the line ends at "out N:".
    if (ac > 0) text += " " + Atom_Text::to_words(ac, av);
    self->object_line_locked(obj, text);
}

void Host_Printer::on_console(void* ctx, t_object* obj, int is_error, const char* text) {
    auto* self = static_cast<Host_Printer*>(ctx);
    std::lock_guard<std::mutex> lock(self->mutex);
    std::string kind = " post: ";
    if (is_error) {
        // The count goes up once per call, before the text is split, so a text of several lines
        // counts as one error.
        ++self->errors;
        kind = self->script_line ? " error (line " + std::to_string(self->script_line) + "): " : " error: ";
    }
    // The speaker is resolved before any holding, so a held null object means no named acting
    // object was found.
    obj = self->speaker_locked(obj);
    std::string body = text ? text : "";
    // For example "a\nb\n" becomes "a\nb" and prints as two lines. An empty text still prints one
    // line holding only the kind.
    if (!body.empty() && body.back() == '\n') body.pop_back();
    size_t start = 0;
    for (;;) {
        const size_t end = body.find('\n', start);
        self->object_line_locked(obj, kind + body.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

// A plug-in may write console lines without naming its object: they are
// the lines of the object the runtime acts for on this thread, when the
// script named it.
t_object* Host_Printer::speaker_locked(t_object* obj) const {
    if (obj) return obj;
    t_object* acting = host_acting_object();
    // An acting object the script never named falls back to no object, which prints as [max]
    // rather than [?].
    return acting && names.count(acting) ? acting : nullptr;
}

std::string Host_Printer::prefix_locked(t_object* obj) const {
    if (!obj) return std::string("[") + NO_OBJECT + "]";
    const auto it = names.find(obj);
    return "[" + (it != names.end() ? it->second : std::string(UNKNOWN_OBJECT)) + "]";
}

void Host_Printer::object_line_locked(t_object* obj, const std::string& text) {
    if (creating) held.push_back({obj, text});
    else write_locked(prefix_locked(obj) + text);
}

// Flushed at once: tool lines, the runtime's stderr and a reader on the
// other end of a pipe stay in step.
void Host_Printer::write_locked(const std::string& text) {
    std::fputs(text.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
}
