// The shared file that holds the record, as one loader of the library sees
// it: opened or created safely, sized, mapped, and counted in and out so that
// the last loader to leave removes it.
//
// Creating the file with O_EXCL decides which loader came first and
// initialises the record. Every count change runs under an exclusive flock
// of the file, so loaders that come and go at the same time neither lose a
// count nor map a file that another loader is just removing. Any account
// that can open the file can also hold that lock, so it is taken only after
// the file has passed its checks, and never waited for past a bound.
//
// Each loader also holds a lock of its own past the record's end, which the
// system drops when its process ends: the count is of these live loaders, so
// a record that processes left behind as they died is not taken for one in use.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <climits>

#include "Shared_Record.h"
#include "Udp_Log.h"

class Shared_File {
public:
    static constexpr const char* DEFAULT_PATH = "/tmp/_zem";
    // Names another path, for tests that must not share the machine's file.
    static constexpr const char* PATH_VARIABLE = "ZEM_SHARED_FILE";
    static const char* path_from_environment();
    // The values a new record starts with; offsets and pixel blocks are left as they are.
    static void initialise(shared_state& record);

    constexpr explicit Shared_File(const Udp_Log& log) : log(log) {}
    ~Shared_File() { unload(); }
    Shared_File(const Shared_File&) = delete;
    Shared_File& operator=(const Shared_File&) = delete;

    // Maps the record of the file at path and counts this loader in. False,
    // after one log line naming the reason, leaves this loader without a record.
    bool load(const char* path);
    // Counts this loader out and unmaps the record; the loader that leaves
    // no other behind removes the file. Only the process that loaded acts.
    void unload();

    shared_state* record() const { return mapped; }
    bool first() const { return created; }

    // The mark of a loader that has a controller open: a shared lock on the
    // bytes of the record's open flag, which the system drops when the
    // loader's process ends, however it ends. False when it cannot be taken.
    bool mark_controller_open();
    void unmark_controller_open();
    // Another loader, in this process or another, holds the mark.
    bool controller_open_elsewhere() const;
    // Loaders other than this one whose processes are alive.
    int other_loaders() const { return fd >= 0 ? live_others() : 0; }

private:
    enum class Opened { yes, no, again };

    Opened open_file();
    Opened check_and_lock(int attempt, long lock_deadline);
    bool refused(const struct stat& st);
    static const char* refusal_of(const struct stat& st);
    bool map_record();
    bool count_in();
    bool count_out();
    bool take_slot();
    int live_others() const;
    bool still_named() const;
    bool lock(long deadline);
    void abandon();
    void close_file();

    const Udp_Log& log;
    char path[PATH_MAX] = {};
    int fd = -1;
    shared_state* mapped = nullptr;
    bool created = false;
    pid_t loader = 0;
    int slot = -1;
};
