/* idle_probe.c: preloaded into a program (LD_PRELOAD) by bench_card, it notes when the program first goes to
 * sleep -- the first time its message loop has nothing to do -- and carries on. The moment is written once,
 * as nanoseconds of CLOCK_MONOTONIC, to the file PV_IDLE_PROBE_FILE names; the benchmark compares it with the
 * moment it started the program. Both ways the standard library can sleep (nanosleep, clock_nanosleep) are
 * noted. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static atomic_flag noted = ATOMIC_FLAG_INIT;

static void note_first_sleep(void) {
    if (atomic_flag_test_and_set(&noted)) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const char* path = getenv("PV_IDLE_PROBE_FILE");
    if (!path || !*path) return;
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char text[32];
    int length = snprintf(text, sizeof text, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
    if (length > 0 && write(fd, text, (size_t)length) != length) { /* the benchmark finds no moment */
    }
    close(fd);
}

int nanosleep(const struct timespec* duration, struct timespec* left) {
    note_first_sleep();
    static int (*real)(const struct timespec*, struct timespec*);
    if (!real) real = (int (*)(const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "nanosleep");
    return real(duration, left);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* when, struct timespec* left) {
    note_first_sleep();
    static int (*real)(clockid_t, int, const struct timespec*, struct timespec*);
    if (!real)
        real = (int (*)(clockid_t, int, const struct timespec*, struct timespec*))dlsym(RTLD_NEXT,
                                                                                        "clock_nanosleep");
    return real(clock, flags, when, left);
}
