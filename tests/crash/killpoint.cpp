// A preloaded library that kills its process (SIGKILL) at a chosen file
// operation on a security store: the crash tests' fault injector.
//
// It counts the reads, writes, syncs, truncations, deletions and lock
// changes that reach files named ostrel.db* under $OSTREL_KILL_DIR, once
// armed, and before the operation of number $OSTREL_KILL_AT ("a:N" counts
// every such operation, "w:N" only those that change a file) sends SIGKILL
// to itself.
// It is armed from the start when $OSTREL_KILL_ARMED is 1, or by a call of
// ostrel_killpoint_arm() found through dlsym. The counts reached are
// written to $OSTREL_KILL_REPORT as "<all> <changing>" by
// ostrel_killpoint_report() or, when armed from the start, at exit.
#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

long g_all = 0;
long g_changing = 0;
long g_killAll = -1;
long g_killChanging = -1;
bool g_armed = false;
const char *g_dir = nullptr;

bool isStorePath(const char *path)
{
    return path && g_dir && std::strstr(path, g_dir) && std::strstr(path, "ostrel.db");
}

bool isStoreFd(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    return isStorePath(path);
}

// Counts one operation on a store file and dies when it is the chosen one.
void count(bool changing)
{
    ++g_all;
    if (changing)
        ++g_changing;
    if (g_all == g_killAll || (changing && g_changing == g_killChanging))
        ::kill(::getpid(), SIGKILL);
}

void countFd(int fd, bool changing)
{
    if (g_armed && isStoreFd(fd))
        count(changing);
}

template <typename Fn>
Fn real(const char *name)
{
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void setUp()
{
    g_dir = std::getenv("OSTREL_KILL_DIR");
    if (const char *at = std::getenv("OSTREL_KILL_AT")) {
        if (at[0] == 'a' && at[1] == ':')
            g_killAll = std::atol(at + 2);
        else if (at[0] == 'w' && at[1] == ':')
            g_killChanging = std::atol(at + 2);
    }
    const char *armed = std::getenv("OSTREL_KILL_ARMED");
    g_armed = armed && std::strcmp(armed, "1") == 0;
}

} // namespace

extern "C" {

void ostrel_killpoint_arm()
{
    g_armed = true;
}

void ostrel_killpoint_report()
{
    const char *file = std::getenv("OSTREL_KILL_REPORT");
    if (!file)
        return;
    if (FILE *out = std::fopen(file, "w")) {
        std::fprintf(out, "%ld %ld\n", g_all, g_changing);
        std::fclose(out);
    }
}

__attribute__((destructor)) static void reportAtExit()
{
    const char *armed = std::getenv("OSTREL_KILL_ARMED");
    if (armed && std::strcmp(armed, "1") == 0)
        ostrel_killpoint_report();
}

ssize_t read(int fd, void *buf, size_t n)
{
    countFd(fd, false);
    return real<ssize_t (*)(int, void *, size_t)>("read")(fd, buf, n);
}

ssize_t pread(int fd, void *buf, size_t n, off_t offset)
{
    countFd(fd, false);
    return real<ssize_t (*)(int, void *, size_t, off_t)>("pread")(fd, buf, n, offset);
}

ssize_t pread64(int fd, void *buf, size_t n, off64_t offset)
{
    countFd(fd, false);
    return real<ssize_t (*)(int, void *, size_t, off64_t)>("pread64")(fd, buf, n, offset);
}

ssize_t write(int fd, const void *buf, size_t n)
{
    countFd(fd, true);
    return real<ssize_t (*)(int, const void *, size_t)>("write")(fd, buf, n);
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t offset)
{
    countFd(fd, true);
    return real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite")(fd, buf, n, offset);
}

ssize_t pwrite64(int fd, const void *buf, size_t n, off64_t offset)
{
    countFd(fd, true);
    return real<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64")(fd, buf, n, offset);
}

// A sync of a store file is counted but not made: a killed process loses
// nothing the kernel already holds, so the next process sees the same
// files either way, and the runs stay fast on a busy disk.
int fsync(int fd)
{
    if (g_dir && isStoreFd(fd)) {
        countFd(fd, true);
        return 0;
    }
    return real<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd)
{
    if (g_dir && isStoreFd(fd)) {
        countFd(fd, true);
        return 0;
    }
    return real<int (*)(int)>("fdatasync")(fd);
}

int ftruncate(int fd, off_t length)
{
    countFd(fd, true);
    return real<int (*)(int, off_t)>("ftruncate")(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    countFd(fd, true);
    return real<int (*)(int, off64_t)>("ftruncate64")(fd, length);
}

// Taking or dropping a lock on the store is a point of its own: SQLite
// moves between lock levels inside every transaction.
static int lockCall(const char *name, int fd, int cmd, void *arg)
{
    if (cmd == F_SETLK || cmd == F_SETLKW)
        countFd(fd, false);
    return real<int (*)(int, int, ...)>(name)(fd, cmd, arg);
}

int fcntl(int fd, int cmd, ...)
{
    va_list args;
    va_start(args, cmd);
    void *arg = va_arg(args, void *);
    va_end(args);
    return lockCall("fcntl", fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...)
{
    va_list args;
    va_start(args, cmd);
    void *arg = va_arg(args, void *);
    va_end(args);
    return lockCall("fcntl64", fd, cmd, arg);
}

int unlink(const char *path)
{
    if (g_armed && isStorePath(path))
        count(true);
    return real<int (*)(const char *)>("unlink")(path);
}

} // extern "C"
