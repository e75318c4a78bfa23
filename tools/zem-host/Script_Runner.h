// Runs the commands of a patch script against the host runtime:
//
//   new NAME CLASS [ARGUMENTS...]          create an object, as a patch box would
//   send NAME [inlet N] MESSAGE...         send a message to inlet N (default 0)
//   NAME [inlet N] MESSAGE...              the same, shorter
//   png MATRIX FILE                        read a 960 x 160 PNG into a named matrix
//   wait MS / sleep MS                     let time pass (real or virtual), at most a day
//   free NAME                              free an object
//   echo WORDS...                          print the words
//
// A MESSAGE is a selector and its atoms; one that starts with a number is
// sent as the host sends a number box's or a list's output: "int" for one
// long, "float" for one float, "list" for several atoms. Between lines no
// time passes and nothing queued runs: clocks and deferred calls run during
// wait (wait 0 runs what is due now) and at the end.
//
// A line that fails prints "zem-host: line N: WHY" and the script goes on.
// The error lines that come while a line runs show its number.
#pragma once

#include <string>
#include <vector>

#include "Host_Printer.h"
#include "Named_Matrices.h"
#include "Script_Line.h"
#include "Script_Reader.h"

class Script_Runner {
public:
    // base_dir: where the relative file names of the script are found.
    Script_Runner(Host_Printer& printer, bool virtual_time, std::string base_dir);
    ~Script_Runner();
    Script_Runner(const Script_Runner&) = delete;
    Script_Runner& operator=(const Script_Runner&) = delete;

    // Runs every line; returns how many failed.
    int run_all(Script_Reader& reader);
    // Runs one line; false when it failed (the error line is printed).
    bool run(const Script_Line& line);
    // What the host does when the patch closes: frees the objects left
    // (newest first), runs the deferred calls still queued, and frees the
    // matrices.
    void finish();

private:
    using Words = std::vector<Script_Line::Word>;
    using Command = bool (Script_Runner::*)(const Words& args, std::string* error);
    struct Command_Entry {
        const char* name;
        Command run;
    };
    struct Named_Object {
        std::string name;
        t_object* object;
    };

    bool run_words(const Script_Line& line);
    bool create(const Words& args, std::string* error);
    bool send(const Words& args, std::string* error);
    bool load_png(const Words& args, std::string* error);
    bool wait(const Words& args, std::string* error);
    bool free_object(const Words& args, std::string* error);
    bool echo(const Words& args, std::string* error);

    static const Command_Entry* find_command(const std::string& name);
    static bool reserved(const std::string& name);
    static std::vector<atom> atoms(const Words& words, size_t first);
    std::vector<Named_Object>::iterator find_object(const std::string& name);
    std::string resolve(const std::string& path) const;

    static const Command_Entry COMMANDS[];

    Host_Printer& printer;
    bool virtual_time;
    std::string base_dir;
    std::vector<Named_Object> objects;  // in creation order
    Named_Matrices matrices;
    bool finished = false;
};
