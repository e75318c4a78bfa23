#include "Shared_File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// A loader that finds the file before its creator has sized it waits for the
// creator; the creator holds the lock from just after creating it.
constexpr int MAX_ATTEMPTS = 200;
constexpr long RETRY_NS = 1000 * 1000;
// Any account that can open the file can hold its lock for as long as it
// likes: a loader waits this long for it in all, then goes without.
constexpr long LOCK_WAIT_NS = 1000L * 1000 * 1000;
constexpr long NS_PER_S = 1000L * 1000 * 1000;

void pause_briefly() {
    timespec pause{0, RETRY_NS};
    nanosleep(&pause, nullptr);
}

long now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * NS_PER_S + now.tv_nsec;
}

// Locks of the open file description: each loader's own, even beside
// another loader in the same process, and independent of the flock that
// guards the counts. Process locks elsewhere, where one loader is in a process.
#ifdef F_OFD_SETLK
constexpr int SET_LOCK = F_OFD_SETLK;
constexpr int GET_LOCK = F_OFD_GETLK;
#else
constexpr int SET_LOCK = F_SETLK;
constexpr int GET_LOCK = F_GETLK;
#endif

struct flock byte_lock(short type, off_t start, off_t length) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return lock;
}

struct flock open_flag_lock(short type) {
    return byte_lock(type, off_t(Record_Offset::push2_opened), off_t(sizeof(shared_state::push2_opened)));
}

// Each loader holds a write lock on one byte of its own past the record's
// end (a lock needs no bytes in the file): the system drops it when the
// loader's process ends, however it ends, so the live loaders are those
// whose bytes are locked.
constexpr int LOADER_SLOTS = 64;

struct flock slot_lock(short type, int slot) {
    return byte_lock(type, off_t(sizeof(shared_state)) + slot, 1);
}

}  // namespace

const char* Shared_File::path_from_environment() {
    const char* path = getenv(PATH_VARIABLE);
    return path && *path ? path : DEFAULT_PATH;
}

void Shared_File::initialise(shared_state& record) {
    record.num_instances = 0;
    record.push2_opened = 0;
    record.use_zem = 0;
    record.g_render_buf = 0;
    record.buffer_filled = 0;
    record.reserved0 = 0;
    record.reserved1 = 0;
    record.store_rendered = 0;
    record.heartbeat_count = 0;
    record.reserved2 = 0;
    for (zem_viewport& v : record.viewports) {
        v.x = v.y = v.w = v.h = 0;
        v.chroma = Record_Value::NO_CHROMA;
        v.fade = Record_Value::NO_FADE;
        v.show = 0;
    }
}

bool Shared_File::load(const char* file_path) {
    if (mapped) return true;
    if (strlen(file_path) >= sizeof path) {
        log.line("Cannot open: %s: %s(%d)", file_path, strerror(ENAMETOOLONG), ENAMETOOLONG);
        return false;
    }
    strcpy(path, file_path);
    const long lock_deadline = now_ns() + LOCK_WAIT_NS;
    for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        Opened opened = open_file();
        if (opened == Opened::yes) opened = check_and_lock(attempt, lock_deadline);
        if (opened == Opened::no) return false;
        if (opened == Opened::again) {
            pause_briefly();
            continue;
        }
        if (!map_record() || !count_in()) {
            abandon();
            return false;
        }
        loader = getpid();
        flock(fd, LOCK_UN);
        return true;
    }
    log.line("Cannot open: %s: %s(%d)", path, strerror(EBUSY), EBUSY);
    return false;
}

Shared_File::Opened Shared_File::open_file() {
    fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = ::open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return Opened::again;  // removed between the two opens
    if (fd >= 0) return Opened::yes;
    const int error = errno;
    log.line("Loading custom libusb: first caller: %d", 0);
    log.line("Cannot open: %s: %s(%d)", path, strerror(error), error);
    return Opened::no;
}

// The file is checked before it is locked: one this loader must not use is
// refused at once, whoever holds its lock.
Shared_File::Opened Shared_File::check_and_lock(int attempt, long lock_deadline) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        log.line("Cannot open: %s: %s(%d)", path, strerror(error), error);
        close_file();
        return Opened::no;
    }
    if (refused(st)) return Opened::no;
    if (!lock(lock_deadline) || fstat(fd, &st) != 0) {
        const int error = errno;
        log.line("Cannot lock: %s: %s(%d)", path, strerror(error), error);
        close_file();
        return Opened::no;
    }
    // Checked again as it is under the lock: its mode or links may have changed meanwhile.
    if (refused(st)) return Opened::no;
    // The last loader removed the file after this one opened it: start over on a new one.
    const bool removed = st.st_nlink == 0 || !still_named();
    // Its creator has not sized it yet; a file that stays short was left so by a creator that died.
    const bool unsized = !created && st.st_size < off_t(sizeof(shared_state)) && attempt + 1 < MAX_ATTEMPTS;
    if (removed || unsized) {
        close_file();
        return Opened::again;
    }
    // Waited in vain for its creator: the record was never initialised, so this loader does it.
    if (!created && st.st_size < off_t(sizeof(shared_state))) created = true;
    log.line("Loading custom libusb: first caller: %d", created ? 1 : 0);
    log.line("Opened: %s", path);
    return Opened::yes;
}

bool Shared_File::refused(const struct stat& st) {
    const char* refusal = created ? nullptr : refusal_of(st);
    if (!refusal) return false;
    log.line("Cannot open: %s: %s (mode %o, owner %d)", path, refusal, unsigned(st.st_mode & 07777), int(st.st_uid));
    close_file();
    return true;
}

const char* Shared_File::refusal_of(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (st.st_uid != geteuid()) return "owned by another user";
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) return "open to group or others";
    // Another name of the same file would be grown and overwritten with it.
    if (st.st_nlink > 1) return "linked from elsewhere";
    return nullptr;
}

bool Shared_File::map_record() {
    const int error = posix_fallocate(fd, 0, sizeof(shared_state));
    if (error != 0) {
        log.line("Cannot size: %s: %s(%d)", path, strerror(error), error);
        return false;
    }
    void* address = mmap(nullptr, sizeof(shared_state), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    log.line("Shared: 0x%p", address);
    if (address == MAP_FAILED) {
        log.line("Cannot map %s", path);
        return false;
    }
    mapped = static_cast<shared_state*>(address);
    return true;
}

// The count is of the live loaders, whatever the record says: a record
// that no live loader holds was left by processes that died while using it
// (their viewports still shown, their counts still in), and is started anew.
bool Shared_File::count_in() {
    if (!take_slot()) {
        log.line("Cannot open: %s: %s(%d)", path, strerror(EUSERS), EUSERS);
        return false;
    }
    const int others = live_others();
    if (others == 0 && !created) log.line("Reset: %s: no live loader", path);
    if (created || others == 0) initialise(*mapped);
    mapped->num_instances = uint32_t(others);
    log.line("Loading custom libusb: instance: %d", int(mapped->num_instances));
    return true;
}

// This loader leaves: true when no other live loader is left to use the file.
bool Shared_File::count_out() {
    const int others = live_others();
    mapped->num_instances = others > 0 ? uint32_t(others - 1) : 0;
    return others == 0;
}

bool Shared_File::take_slot() {
    for (int each = 0; each < LOADER_SLOTS; ++each) {
        struct flock lock = slot_lock(F_WRLCK, each);
        if (fcntl(fd, SET_LOCK, &lock) == 0) {
            slot = each;
            return true;
        }
    }
    return false;
}

// Loaders other than this one whose processes are alive.
int Shared_File::live_others() const {
    int others = 0;
    for (int each = 0; each < LOADER_SLOTS; ++each) {
        struct flock lock = slot_lock(F_WRLCK, each);
        if (each != slot && fcntl(fd, GET_LOCK, &lock) == 0 && lock.l_type != F_UNLCK) ++others;
    }
    return others;
}

void Shared_File::unload() {
    if (fd < 0 && !mapped) return;
    if (loader != getpid()) {  // a forked child inherited the mapping, not a count
        if (mapped) munmap(mapped, sizeof(shared_state));
        mapped = nullptr;
        close_file();
        return;
    }
    // Without the lock the counts stay as they are; this loader's slot goes
    // with the file, so the next loader counts without it.
    const bool locked = lock(now_ns() + LOCK_WAIT_NS);
    if (!locked) {
        const int error = errno;
        log.line("Cannot lock: %s: %s(%d)", path, strerror(error), error);
    }
    log.line("Unloading custom libusb: opened: %d, instances: %d", int(mapped->push2_opened), int(mapped->num_instances));
    const bool remove = locked && count_out();
    if (munmap(mapped, sizeof(shared_state)) != 0) log.line("Cannot unmap %s", path);
    mapped = nullptr;
    log.line("Closing: %s", path);
    if (remove && still_named()) {
        log.line("Deleting: %s", path);
        unlink(path);
    }
    close_file();
}

bool Shared_File::mark_controller_open() {
    struct flock lock = open_flag_lock(F_RDLCK);
    return fd >= 0 && fcntl(fd, SET_LOCK, &lock) == 0;
}

void Shared_File::unmark_controller_open() {
    struct flock lock = open_flag_lock(F_UNLCK);
    if (fd >= 0) fcntl(fd, SET_LOCK, &lock);
}

// A write lock would conflict with any other loader's mark, never with this one's.
bool Shared_File::controller_open_elsewhere() const {
    struct flock lock = open_flag_lock(F_WRLCK);
    return fd >= 0 && fcntl(fd, GET_LOCK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// The path still names the file this loader has open.
bool Shared_File::still_named() const {
    struct stat named, held;
    return lstat(path, &named) == 0 && fstat(fd, &held) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// A file this loader created but could not use would only hold the next
// loaders up; it goes, still under the lock.
void Shared_File::abandon() {
    if (mapped) munmap(mapped, sizeof(shared_state));
    mapped = nullptr;
    if (created && still_named()) unlink(path);
    close_file();
}

// Never waits past the deadline, whoever holds the lock.
bool Shared_File::lock(long deadline) {
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (now_ns() >= deadline) {
            errno = EWOULDBLOCK;
            return false;
        }
        pause_briefly();
    }
}

void Shared_File::close_file() {
    if (fd >= 0) close(fd);  // also releases the locks
    fd = -1;
    slot = -1;
}
