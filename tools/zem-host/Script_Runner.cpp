/*
 * Runs script lines against the host. Each line is either a command from COMMANDS, which is
 * dispatched through a member pointer, or the name of a created object, which is the short form of
 * send. Objects live in a vector of name and pointer pairs in creation order, and PNG matrices
 * live in matrices. The printer is told the current script line and every creation and free, so
 * output carries names and line numbers. finish, called once from the destructor or earlier, frees
 * objects in reverse order, then runs deferred host work, then frees the matrices.
 */
#include "Script_Runner.h"

#include <climits>
#include <cmath>

#include "Atom_Text.h"
#include "host_driver.h"

namespace {

constexpr const char* INLET_WORD = "inlet";
// Reserved besides the command words: the prefix of lines without object.
constexpr const char* NO_OBJECT_NAME = Host_Printer::NO_OBJECT;

// The longest wait. A script must end: even in virtual time each clock tick
// of the span costs real time, so a span of years would never end.
constexpr long MAX_WAIT_MS = 24L * 60 * 60 * 1000;

bool is_number(const atom& a) { return a.a_type == A_LONG || a.a_type == A_FLOAT; }

// The selector of a message: its first word, or for a message of numbers
// the one the host gives a number box's or a list's output.
symbol* take_selector(std::vector<atom>* av) {
    // The caller makes sure av is not empty, so front is valid here.
    const atom first = av->front();
    if (!is_number(first)) {
        av->erase(av->begin());
        return first.a_w.w_sym;
    }
    // For example "x 1 2" sends list with 1 2, "x 3" sends int with 3, and "x bang" sends bang
    // with no atoms.
    if (av->size() > 1) return gensym("list");
    return gensym(first.a_type == A_LONG ? "int" : "float");
}

}  // namespace

const Script_Runner::Command_Entry Script_Runner::COMMANDS[] = {
    {"new", &Script_Runner::create},
    {"send", &Script_Runner::send},
    {"png", &Script_Runner::load_png},
    {"wait", &Script_Runner::wait},
    {"sleep", &Script_Runner::wait},
    {"free", &Script_Runner::free_object},
    {"echo", &Script_Runner::echo},
};

Script_Runner::Script_Runner(Host_Printer& printer, bool virtual_time, std::string base_dir)
    : printer(printer), virtual_time(virtual_time), base_dir(std::move(base_dir)) {}

Script_Runner::~Script_Runner() { finish(); }

int Script_Runner::run_all(Script_Reader& reader) {
    // Counts failed lines and keeps going, so one bad line does not stop the rest of the script.
    int failed = 0;
    Script_Line line;
    while (reader.next(&line))
        if (!run(line)) ++failed;
    return failed;
}

bool Script_Runner::run(const Script_Line& line) {
    // The line number is set only while this line runs, so errors from the host during it carry
    // the number and later ones do not.
    printer.set_script_line(line.number);
    const bool ok = run_words(line);
    printer.set_script_line(0);
    return ok;
}

bool Script_Runner::run_words(const Script_Line& line) {
    // A split error from the reader is reported like any command error, and the words of that line
    // are not run.
    std::string error = line.error;
    if (error.empty() && !line.words.empty()) {
        const std::string& first = line.words[0].text;
        const Words rest(line.words.begin() + 1, line.words.end());
        // Commands are looked up first, so a command word always wins. reserved stops objects from
        // taking those names.
        if (const Command_Entry* command = find_command(first)) {
            if ((this->*command->run)(rest, &error)) return true;
            error = first + ": " + error;
        } else if (find_object(first) != objects.end()) {
            // All the words go in, the object's name included, because send expects NAME as its
            // first argument.
            if (send(line.words, &error)) return true;
            error = "send: " + error;
        } else {
            error = "unknown command or object \"" + first + "\"";
        }
    }
    if (error.empty()) return true;
    printer.line("zem-host: line " + std::to_string(line.number) + ": " + error);
    return false;
}

void Script_Runner::finish() {
    // The guard makes a second call, such as from the destructor after an explicit finish, do
    // nothing.
    if (finished) return;
    finished = true;
    while (!objects.empty()) {
        t_object* object = objects.back().object;
        object_free(object);
        // forget comes after the free so that lines printed while the object is freed still carry
        // its name.
        printer.forget(object);
        objects.pop_back();
    }
    host_run_deferred();
    // Matrices are freed after the objects and after deferred work has run.
    matrices.clear();
}

bool Script_Runner::create(const Words& args, std::string* error) {
    if (args.size() < 2) return *error = "usage: new NAME CLASS [ARGUMENTS...]", false;
    const std::string& name = args[0].text;
    if (name.empty() || reserved(name)) return *error = "\"" + name + "\" cannot name an object", false;
    if (find_object(name) != objects.end()) return *error = "the name \"" + name + "\" is in use", false;
    const std::vector<atom> av = atoms(args, 2);
    // host_create takes a short count, so a longer list cannot be passed.
    if (av.size() > SHRT_MAX) return *error = "too many arguments", false;
    // end_creation runs even when creation fails, so held lines are always printed and the holding
    // always ends.
    printer.begin_creation();
    t_object* object = host_create(args[1].text.c_str(), short(av.size()), av.data());
    printer.end_creation(object, name);
    if (!object) return *error = "cannot create \"" + args[1].text + "\"", false;
    objects.push_back({name, object});
    return true;
}

// args: NAME [inlet N] MESSAGE...
bool Script_Runner::send(const Words& args, std::string* error) {
    if (args.empty()) return *error = "usage: send NAME [inlet N] MESSAGE...", false;
    const auto target = find_object(args[0].text);
    if (target == objects.end()) return *error = "no object \"" + args[0].text + "\"", false;
    size_t first = 1;
    long inlet = 0;
    // "inlet" is a keyword only as an unquoted word with a value after it. So "send x inlet" sends
    // the symbol inlet, and so does a quoted "inlet".
    if (args.size() > 2 && !args[1].literal && args[1].text == INLET_WORD) {
        const atom n = Atom_Text::from_word(args[2].text, args[2].literal);
        if (n.a_type != A_LONG) return *error = "inlet \"" + args[2].text + "\" is not a whole number", false;
        inlet = n.a_w.w_long;
        first = 3;
    }
    std::vector<atom> av = atoms(args, first);
    if (av.empty()) return *error = "no message for \"" + args[0].text + "\"", false;
    if (av.size() > SHRT_MAX) return *error = "too many atoms", false;
    symbol* selector = take_selector(&av);
    if (host_send(target->object, inlet, selector, short(av.size()), av.data())) return true;
    // A failed send is reported with the selector chosen by take_selector, such as int or list.
    return *error = args[0].text + " did not take \"" + selector->s_name + "\"", false;
}

bool Script_Runner::load_png(const Words& args, std::string* error) {
    if (args.size() != 2) return *error = "usage: png MATRIX FILE", false;
    const std::string path = resolve(args[1].text);
    Png_Image picture;
    std::string why;
    // Read errors and load errors share one message form, with the resolved path in front.
    if (!picture.read(path, &why) || !matrices.load(args[0].text, picture, &why))
        return *error = path + ": " + why, false;
    return true;
}

bool Script_Runner::wait(const Words& args, std::string* error) {
    // With other than exactly one argument, ms is left as a value-initialized atom.
    const atom ms = args.size() == 1 ? Atom_Text::from_word(args[0].text, args[0].literal) : atom{};
    const double value = atom_getfloat(&ms);
    if (!is_number(ms) || value < 0 || !std::isfinite(value))
        return *error = "usage: wait MS (a number of milliseconds, 0 or more)", false;
    if (value > MAX_WAIT_MS)
        return *error = args[0].text + " ms is more than a day (" + std::to_string(MAX_WAIT_MS) + " ms)", false;
    // Virtual time moves the clock at once, while real time runs the host for that span.
    if (virtual_time) host_advance(value);
    else host_run_for(value);
    return true;
}

bool Script_Runner::free_object(const Words& args, std::string* error) {
    if (args.size() != 1) return *error = "usage: free NAME", false;
    const auto target = find_object(args[0].text);
    if (target == objects.end()) return *error = "no object \"" + args[0].text + "\"", false;
    t_object* object = target->object;
    // The entry leaves the list before the free, so the name is at once free for a new object.
    objects.erase(target);
    object_free(object);
    printer.forget(object);
    return true;
}

bool Script_Runner::echo(const Words& args, std::string*) {
    std::string text;
    // The words are joined as plain text, with quotes and escapes already removed.
    for (const auto& word : args) text += (text.empty() ? "" : " ") + word.text;
    printer.line(text);
    return true;
}

const Script_Runner::Command_Entry* Script_Runner::find_command(const std::string& name) {
    for (const Command_Entry& command : COMMANDS)
        if (name == command.name) return &command;
    return nullptr;
}

// Command words would make the short form of send ambiguous; the prefix of
// lines without object would make the output so.
bool Script_Runner::reserved(const std::string& name) {
    // UNKNOWN_OBJECT is reserved too, so no object can print as [?] and be mistaken for an unnamed
    // one.
    return find_command(name) || name == NO_OBJECT_NAME || name == Host_Printer::UNKNOWN_OBJECT;
}

std::vector<atom> Script_Runner::atoms(const Words& words, size_t first) {
    std::vector<atom> av;
    for (size_t i = first; i < words.size(); ++i) av.push_back(Atom_Text::from_word(words[i].text, words[i].literal));
    return av;
}

// A linear search; create keeps names unique, so the first match is the only one.
std::vector<Script_Runner::Named_Object>::iterator Script_Runner::find_object(const std::string& name) {
    for (auto it = objects.begin(); it != objects.end(); ++it)
        if (it->name == name) return it;
    return objects.end();
}

std::string Script_Runner::resolve(const std::string& path) const {
    // Relative paths are taken from base_dir. An absolute path, an empty path or an empty base_dir
    // leaves the path as given.
    if (path.empty() || path[0] == '/' || base_dir.empty()) return path;
    return base_dir + "/" + path;
}
