/*
 * Captures outlet messages and console lines by putting static callbacks in place as the runtime's
 * sinks, with this recorder as their context. Each callback turns an event into a Message or Line
 * and appends it under the lock. Every reader copies or scans the lists under the same lock.
 */
#include "Host_Recorder.h"

#include <cstdio>

Host_Recorder::Host_Recorder() {
    // The sinks in place are read before the recorder's own are set, so the destructor can put
    // them back.
    host_get_outlet_sink(&previous_outlet_sink, &previous_outlet_ctx);
    host_get_console_sink(&previous_console_sink, &previous_console_ctx);
    host_set_outlet_sink(&Host_Recorder::on_message, this);
    host_set_console_sink(&Host_Recorder::on_line, this);
}

Host_Recorder::~Host_Recorder() {
    host_set_outlet_sink(previous_outlet_sink, previous_outlet_ctx);
    host_set_console_sink(previous_console_sink, previous_console_ctx);
}

std::string Host_Recorder::atom_text(const atom& a) {
    char buf[64];
    switch (a.a_type) {
    // "%g" writes 3.0 as "3" and 0.5 as "0.5".
    case A_LONG: std::snprintf(buf, sizeof buf, "%ld", a.a_w.w_long); return buf;
    case A_FLOAT: std::snprintf(buf, sizeof buf, "%g", a.a_w.w_float); return buf;
    // A symbol atom with a null symbol gives empty text.
    case A_SYM: return a.a_w.w_sym ? a.a_w.w_sym->s_name : "";
    // Any other atom type shows as "?".
    default: return "?";
    }
}

void Host_Recorder::on_message(void* ctx, t_object* obj, long outlet, symbol* sel, short ac, const atom* av) {
    auto* self = static_cast<Host_Recorder*>(ctx);
    // A null selector is kept as an empty string.
    Message m{obj, outlet, sel ? sel->s_name : "", {}, {}, {}};
    for (short i = 0; i < ac; ++i) {
        m.atoms.push_back(av[i]);
        // A blank goes between atoms only, never before the first.
        if (i) m.args += ' ';
        m.args += atom_text(av[i]);
    }
    // With no atoms the text is the bare selector, so "version" with no atoms is "version" and
    // with the long 1 is "version 1".
    m.text = m.args.empty() ? m.selector : m.selector + " " + m.args;
    // The text is built before the lock is taken, so the lock covers only the append.
    std::lock_guard<std::mutex> guard(self->lock);
    self->recorded.push_back(std::move(m));
}

void Host_Recorder::on_line(void* ctx, t_object* obj, int is_error, const char* text) {
    auto* self = static_cast<Host_Recorder*>(ctx);
    std::lock_guard<std::mutex> guard(self->lock);
    self->posted.push_back(Line{obj, is_error != 0, text ? text : ""});
}

std::vector<Host_Recorder::Message> Host_Recorder::messages() const {
    std::lock_guard<std::mutex> guard(lock);
    // A copy, so the caller can read it while more messages arrive.
    return std::vector<Message>(recorded.begin(), recorded.end());
}

std::vector<Host_Recorder::Message> Host_Recorder::on_outlet(long outlet, const t_object* obj) const {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Message> out;
    for (const Message& m : recorded)
        if (m.outlet == outlet && (!obj || m.object == obj)) out.push_back(m);
    return out;
}

size_t Host_Recorder::count(const std::string& selector) const {
    std::lock_guard<std::mutex> guard(lock);
    size_t n = 0;
    for (const Message& m : recorded) n += m.selector == selector;
    return n;
}

const Host_Recorder::Message* Host_Recorder::find(const std::string& selector) const {
    std::lock_guard<std::mutex> guard(lock);
    // The pointer outlives the lock and points into the deque itself.
    for (const Message& m : recorded)
        if (m.selector == selector) return &m;
    return nullptr;
}

std::vector<Host_Recorder::Line> Host_Recorder::lines() const {
    std::lock_guard<std::mutex> guard(lock);
    return std::vector<Line>(posted.begin(), posted.end());
}

size_t Host_Recorder::count_lines(const std::string& part) const {
    std::lock_guard<std::mutex> guard(lock);
    size_t n = 0;
    // An empty part matches every line.
    for (const Line& l : posted) n += l.text.find(part) != std::string::npos;
    return n;
}

size_t Host_Recorder::error_count() const {
    std::lock_guard<std::mutex> guard(lock);
    size_t n = 0;
    for (const Line& l : posted) n += l.is_error;
    return n;
}

void Host_Recorder::clear() {
    std::lock_guard<std::mutex> guard(lock);
    recorded.clear();
    posted.clear();
}
