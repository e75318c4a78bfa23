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

void pause_briefly() {
    timespec pause{0, RETRY_NS};
    nanosleep(&pause, nullptr);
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

struct flock open_flag_lock(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(Record_Offset::push2_opened);
    lock.l_len = off_t(sizeof(shared_state::push2_opened));
    return lock;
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
    for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        Opened opened = open_file();
        if (opened == Opened::yes) opened = lock_and_check(attempt);
        if (opened == Opened::no) return false;
        if (opened == Opened::again) {
            pause_briefly();
            continue;
        }
        if (!map_record()) {
            abandon();
            return false;
        }
        count_in();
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

Shared_File::Opened Shared_File::lock_and_check(int attempt) {
    struct stat st;
    if (!lock() || fstat(fd, &st) != 0) {
        const int error = errno;
        log.line("Cannot open: %s: %s(%d)", path, strerror(error), error);
        close_file();
        return Opened::no;
    }
    const char* refusal = nullptr;
    if (!S_ISREG(st.st_mode)) refusal = "not a regular file";
    else if (st.st_uid != geteuid()) refusal = "owned by another user";
    else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) refusal = "open to group or others";
    // Another name of the same file would be grown and overwritten with it.
    else if (st.st_nlink > 1) refusal = "linked from elsewhere";
    if (refusal && !created) {
        log.line("Cannot open: %s: %s (mode %o, owner %d)", path, refusal, unsigned(st.st_mode & 07777), int(st.st_uid));
        close_file();
        return Opened::no;
    }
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

void Shared_File::count_in() {
    if (created) initialise(*mapped);
    else mapped->num_instances += 1;
    log.line("Loading custom libusb: instance: %d", int(mapped->num_instances));
}

// This loader leaves: true when no other loader is left to use the file.
bool Shared_File::count_out() {
    const uint32_t others = mapped->num_instances;
    const bool last = others == 0 || others > MAX_INSTANCES;
    mapped->num_instances = last ? 0 : others - 1;
    return last;
}

void Shared_File::unload() {
    if (fd < 0 && !mapped) return;
    if (loader != getpid()) {  // a forked child inherited the mapping, not a count
        if (mapped) munmap(mapped, sizeof(shared_state));
        mapped = nullptr;
        close_file();
        return;
    }
    lock();
    log.line("Unloading custom libusb: opened: %d, instances: %d", int(mapped->push2_opened), int(mapped->num_instances));
    const bool remove = count_out();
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

// A file this loader created but could not map would only hold the next
// loaders up; it goes, still under the lock.
void Shared_File::abandon() {
    if (created && still_named()) unlink(path);
    close_file();
}

bool Shared_File::lock() {
    int result;
    do result = flock(fd, LOCK_EX);
    while (result != 0 && errno == EINTR);
    return result == 0;
}

void Shared_File::close_file() {
    if (fd >= 0) close(fd);  // also releases the lock
    fd = -1;
}
