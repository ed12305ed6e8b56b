// Measures a program on the X display from one process, so that the measuring costs the same
// for every program and adds next to nothing: no process is started per look.
//
//   xprobe start [-w MS] [-i SECONDS] CAPTION -- COMMAND [ARGS...]
//     Starts COMMAND and asks the X server every half millisecond, in one batch of requests,
//     whether a viewable window of that process has the caption CAPTION. Prints one line:
//       <ms until then> <resident KiB MS later (default 1000)> <threads>
//     and with -i also <CPU ms> <context switches> of the process over SECONDS after that.
//     Then ends the process with SIGTERM (SIGKILL if it is still there 5 s later).
//
//   xprobe drive [-q MS] PID COUNT KEYS [KEYS...]
//     Types COUNT key combinations through XTEST (KEYS in turn: "ctrl+3", "Escape", "x"), each
//     once the screen has been still for MS (default 80) milliseconds, and watches the whole
//     screen's damage. For each of KEYS it prints one line:
//       <KEYS> <runs> <median wall ms> <median CPU ms> <mean CPU ms>
//     The wall time runs from the key to the last drawing it caused (drawings narrower than 13
//     pixels are a blinking text cursor and left out); the CPU time is the process's, from the
//     key until the screen is still again.
//
// Build: cc -O2 -o xprobe xprobe.c $(pkg-config --cflags --libs xcb xcb-xtest xcb-damage)
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

static xcb_connection_t* conn;
static xcb_window_t root;

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void sleep_ms(double ms) {
    struct timespec t = {(time_t)(ms / 1e3), (long)((ms - (time_t)(ms / 1e3) * 1e3) * 1e6)};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

static void die(const char* what) {
    fprintf(stderr, "xprobe: %s\n", what);
    exit(2);
}

static void connect_display(void) {
    int screen = 0;
    conn = xcb_connect(NULL, &screen);
    if (xcb_connection_has_error(conn))
        die("no X display");
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screen; ++i)
        xcb_screen_next(&it);
    root = it.data->root;
}

static xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, (uint16_t)strlen(name), name), NULL);
    if (!reply)
        die("cannot intern an atom");
    xcb_atom_t result = reply->atom;
    free(reply);
    return result;
}

// The process's CPU time over all its threads, in milliseconds.
static double cpu_ms(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR* dir = opendir(path);
    if (!dir)
        return -1;
    double total = 0;
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL) {
        if (entry->d_name[0] == '.')
            continue;
        char file[400];
        snprintf(file, sizeof file, "%s/%s/schedstat", path, entry->d_name);
        FILE* f = fopen(file, "r");
        unsigned long long ns = 0;
        if (f && fscanf(f, "%llu", &ns) == 1)
            total += ns / 1e6;
        if (f)
            fclose(f);
    }
    closedir(dir);
    return total;
}

// Voluntary and involuntary context switches over all the process's threads.
static long context_switches(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR* dir = opendir(path);
    if (!dir)
        return -1;
    long total = 0;
    struct dirent* entry;
    while ((entry = readdir(dir)) != NULL) {
        if (entry->d_name[0] == '.')
            continue;
        char file[400], line[256];
        snprintf(file, sizeof file, "%s/%s/status", path, entry->d_name);
        FILE* f = fopen(file, "r");
        while (f && fgets(line, sizeof line, f)) {
            long n;
            if (sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1 ||
                sscanf(line, "nonvoluntary_ctxt_switches: %ld", &n) == 1)
                total += n;
        }
        if (f)
            fclose(f);
    }
    closedir(dir);
    return total;
}

static long status_value(pid_t pid, const char* key) {
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* f = fopen(path, "r");
    long value = -1;
    size_t length = strlen(key);
    while (f && fgets(line, sizeof line, f)) {
        if (strncmp(line, key, length) == 0 && line[length] == ':')
            value = strtol(line + length + 1, NULL, 10);
    }
    if (f)
        fclose(f);
    return value;
}

// Whether a viewable window that the window manager lists belongs to `pid` and has `caption`.
static int window_ready(pid_t pid, const char* caption, xcb_atom_t clients, xcb_atom_t wm_pid,
                        xcb_atom_t wm_name, xcb_atom_t utf8) {
    xcb_get_property_reply_t* list = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, root, clients, XCB_ATOM_WINDOW, 0, 4096), NULL);
    if (!list)
        return 0;
    int count = xcb_get_property_value_length(list) / 4;
    const xcb_window_t* windows = xcb_get_property_value(list);
    enum { kMax = 256 };
    if (count > kMax)
        count = kMax;
    xcb_get_property_cookie_t pids[kMax], names[kMax];
    xcb_get_window_attributes_cookie_t attributes[kMax];
    // One batch: the requests go out together and the replies are read after.
    for (int i = 0; i < count; ++i) {
        pids[i] = xcb_get_property(conn, 0, windows[i], wm_pid, XCB_ATOM_CARDINAL, 0, 1);
        names[i] = xcb_get_property(conn, 0, windows[i], wm_name, utf8, 0, 1024);
        attributes[i] = xcb_get_window_attributes(conn, windows[i]);
    }
    int found = 0;
    for (int i = 0; i < count; ++i) {
        xcb_get_property_reply_t* p = xcb_get_property_reply(conn, pids[i], NULL);
        xcb_get_property_reply_t* n = xcb_get_property_reply(conn, names[i], NULL);
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(conn, attributes[i], NULL);
        if (!found && p && n && a && xcb_get_property_value_length(p) == 4 &&
            *(const uint32_t*)xcb_get_property_value(p) == (uint32_t)pid &&
            a->map_state == XCB_MAP_STATE_VIEWABLE &&
            (size_t)xcb_get_property_value_length(n) == strlen(caption) &&
            memcmp(xcb_get_property_value(n), caption, strlen(caption)) == 0)
            found = 1;
        free(p);
        free(n);
        free(a);
    }
    free(list);
    return found;
}

static void end_process(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, NULL, WNOHANG) == pid)
            return;
        sleep_ms(10);
    }
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
}

static int start(int argc, char** argv) {
    double wait = 1000, idle = 0;
    int i = 0;
    for (; i < argc && argv[i][0] == '-' && strcmp(argv[i], "--") != 0; i += 2) {
        if (i + 1 >= argc)
            die("an option lacks its value");
        if (strcmp(argv[i], "-w") == 0)
            wait = atof(argv[i + 1]);
        else if (strcmp(argv[i], "-i") == 0)
            idle = atof(argv[i + 1]);
        else
            die("unknown option");
    }
    if (i + 2 >= argc || strcmp(argv[i + 1], "--") != 0)
        die("usage: xprobe start [-w MS] [-i SECONDS] CAPTION -- COMMAND [ARGS...]");
    const char* caption = argv[i];
    char** command = argv + i + 2;
    connect_display();
    const xcb_atom_t clients = atom("_NET_CLIENT_LIST"), wm_pid = atom("_NET_WM_PID"),
                     wm_name = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING");

    const double started = now_ms();
    const pid_t pid = fork();
    if (pid < 0)
        die("cannot fork");
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(127);
        execvp(command[0], command);
        _exit(127);
    }
    double ready = -1;
    while (now_ms() - started < 30000) {
        if (waitpid(pid, NULL, WNOHANG) == pid)
            die("the program ended before its window showed");
        if (window_ready(pid, caption, clients, wm_pid, wm_name, utf8)) {
            ready = now_ms() - started;
            break;
        }
        sleep_ms(0.5);
    }
    if (ready < 0) {
        end_process(pid);
        die("no window with that caption within 30 s");
    }
    sleep_ms(wait);
    const long rss = status_value(pid, "VmRSS");
    const long threads = status_value(pid, "Threads");
    printf("%.2f %ld %ld", ready, rss, threads);
    if (idle > 0) {
        const double cpu = cpu_ms(pid);
        const long switches = context_switches(pid);
        sleep_ms(idle * 1e3);
        printf(" %.2f %ld", cpu_ms(pid) - cpu, context_switches(pid) - switches);
    }
    printf("\n");
    fflush(stdout);
    end_process(pid);
    return 0;
}

// ---- drive

struct keysym_name {
    const char* name;
    uint32_t keysym;
};
static const struct keysym_name kNames[] = {
    {"ctrl", 0xffe3},   {"shift", 0xffe1},  {"alt", 0xffe9},    {"Insert", 0xff63},
    {"Delete", 0xffff}, {"Escape", 0xff1b}, {"Return", 0xff0d}, {"BackSpace", 0xff08},
    {"Tab", 0xff09},    {"Home", 0xff50},   {"End", 0xff57},    {"Down", 0xff54},
    {"Up", 0xff52},     {"space", 0x20},    {"F1", 0xffbe},     {"Caps_Lock", 0xffe5},
};

static xcb_keycode_t keycode_of(uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(conn);
    const int first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
        conn, xcb_get_keyboard_mapping(conn, (xcb_keycode_t)first, (uint8_t)count), NULL);
    if (!map)
        die("no keyboard mapping");
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    xcb_keycode_t found = 0;
    for (int k = 0; k < count && !found; ++k) {
        for (int s = 0; s < map->keysyms_per_keycode && !found; ++s) {
            if (syms[k * map->keysyms_per_keycode + s] == keysym)
                found = (xcb_keycode_t)(first + k);
        }
    }
    free(map);
    if (!found)
        die("a key has no keycode");
    return found;
}

// "ctrl+shift+x" into its keycodes, modifiers first.
static int parse_keys(const char* combination, xcb_keycode_t* codes, int max) {
    char copy[128];
    snprintf(copy, sizeof copy, "%s", combination);
    int n = 0;
    for (char* part = strtok(copy, "+"); part && n < max; part = strtok(NULL, "+")) {
        uint32_t keysym = 0;
        for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
            if (strcmp(part, kNames[i].name) == 0)
                keysym = kNames[i].keysym;
        }
        if (!keysym && strlen(part) == 1)
            keysym = (unsigned char)part[0];
        if (!keysym)
            die("unknown key name");
        codes[n++] = keycode_of(keysym);
    }
    return n;
}

static void type_keys(const xcb_keycode_t* codes, int n) {
    for (int i = 0; i < n; ++i)
        xcb_test_fake_input(conn, XCB_KEY_PRESS, codes[i], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (int i = n - 1; i >= 0; --i)
        xcb_test_fake_input(conn, XCB_KEY_RELEASE, codes[i], XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(conn);
}

static uint8_t damage_event;

// Reads damage events until the screen has been still for `quiet` ms; returns the time of the
// last drawing that counts, or -1 when there was none.
static double wait_still(double quiet) {
    double last = -1, lastAny = now_ms();
    for (;;) {
        xcb_generic_event_t* event;
        while ((event = xcb_poll_for_event(conn)) != NULL) {
            if ((event->response_type & 0x7f) == damage_event + XCB_DAMAGE_NOTIFY) {
                const xcb_damage_notify_event_t* d = (const xcb_damage_notify_event_t*)event;
                lastAny = now_ms();
                if (d->area.width > 12)
                    last = lastAny;
            }
            free(event);
        }
        if (xcb_connection_has_error(conn))
            die("the X connection broke");
        if (now_ms() - lastAny >= quiet)
            return last;
        sleep_ms(0.2);
    }
}

static int compare_doubles(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static double median(double* values, int n) {
    if (n == 0)
        return -1;
    qsort(values, (size_t)n, sizeof values[0], compare_doubles);
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

static int drive(int argc, char** argv) {
    double quiet = 80;
    int i = 0;
    if (argc > 1 && strcmp(argv[0], "-q") == 0) {
        quiet = atof(argv[1]);
        i = 2;
    }
    if (argc - i < 3)
        die("usage: xprobe drive [-q MS] PID COUNT KEYS [KEYS...]");
    const pid_t pid = (pid_t)atoi(argv[i]);
    const int count = atoi(argv[i + 1]);
    char** combinations = argv + i + 2;
    const int kinds = argc - i - 2;
    connect_display();
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(conn, &xcb_damage_id);
    if (!damage || !damage->present)
        die("the X server has no DAMAGE extension");
    damage_event = damage->first_event;
    xcb_damage_query_version_reply_t* version =
        xcb_damage_query_version_reply(conn, xcb_damage_query_version(conn, 1, 1), NULL);
    free(version);
    const xcb_damage_damage_t watch = xcb_generate_id(conn);
    xcb_damage_create(conn, watch, root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    xcb_flush(conn);

    double* walls = calloc((size_t)count, sizeof(double));
    double* cpus = calloc((size_t)count, sizeof(double));
    int* kindOf = calloc((size_t)count, sizeof(int));
    if (!walls || !cpus || !kindOf)
        die("out of memory");
    for (int n = 0; n < count; ++n) {
        xcb_keycode_t codes[8];
        const int k = n % kinds;
        const int length = parse_keys(combinations[k], codes, 8);
        wait_still(quiet);
        const double cpu = cpu_ms(pid);
        const double sent = now_ms();
        type_keys(codes, length);
        const double last = wait_still(quiet);
        walls[n] = last < 0 ? -1 : last - sent;
        cpus[n] = cpu_ms(pid) - cpu;
        kindOf[n] = k;
        if (kill(pid, 0) != 0)
            die("the program ended");
    }
    for (int k = 0; k < kinds; ++k) {
        double wall[count], cpu[count], sum = 0;
        int runs = 0, drawn = 0;
        for (int n = 0; n < count; ++n) {
            if (kindOf[n] != k)
                continue;
            cpu[runs++] = cpus[n];
            sum += cpus[n];
            if (walls[n] >= 0)
                wall[drawn++] = walls[n];
        }
        printf("%s %d %.2f %.3f %.3f\n", combinations[k], runs, median(wall, drawn),
               median(cpu, runs), runs ? sum / runs : -1);
    }
    xcb_damage_destroy(conn, watch);
    xcb_flush(conn);
    return 0;
}

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "start") == 0)
        return start(argc - 2, argv + 2);
    if (argc >= 2 && strcmp(argv[1], "drive") == 0)
        return drive(argc - 2, argv + 2);
    die("usage: xprobe start ... | xprobe drive ...");
    return 2;
}
