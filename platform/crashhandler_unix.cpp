// The crash handler on Linux: a signal handler on an alternate stack (so a
// stack overflow can still report). Inside the handler only async-signal-safe
// calls: no Qt, no heap, no locks of the log; everything lives in static
// buffers. Names, files and lines come from a symboliser process
// (addr2line) started with vfork/execve and read through a pipe.

#include "crashhandler.h"

#include <QFile>
#include <QStandardPaths>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr size_t kAltStackSize = 131072; // the emergency stack
constexpr int kMaxFrames = 64;
constexpr size_t kText = 1024; // each piece of a frame record, at most 1023 characters
constexpr size_t kPathMax = 4096;

alignas(16) char g_altStack[kAltStackSize];

// Two buffers for the report path, so setReportPath never writes the one the
// handler may read.
char g_reportPaths[2][kPathMax];
std::atomic<int> g_reportIndex { -1 };
char g_symboliser[kPathMax];
long g_utcOffset = 0; // seconds east of UTC, taken at install

std::atomic<bool> g_installed { false };
std::atomic<pid_t> g_crashingThread { 0 };

struct Frame
{
    uintptr_t pc = 0;
    uintptr_t lookup = 0; // the address handed to the symboliser
    char modulePath[kPathMax];
    char function[kText];
    char file[kText];
    char line[kText];
};
Frame g_frames[kMaxFrames];
void *g_raw[kMaxFrames + 8];
char g_maps[262144];
char g_read[65536];
char g_addrText[kMaxFrames][24];
char *g_argv[kMaxFrames + 8];

// ------------------------------------------------ async-signal-safe text

size_t textLength(const char *s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

void copyText(char *to, const char *from, size_t fromLength, size_t capacity)
{
    size_t n = fromLength < capacity - 1 ? fromLength : capacity - 1;
    for (size_t i = 0; i < n; ++i)
        to[i] = from[i];
    to[n] = '\0';
}

bool sameText(const char *a, const char *b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

struct Line
{
    char text[4 * kText + 256];
    size_t n = 0;
    void add(const char *s, size_t len)
    {
        for (size_t i = 0; i < len && n < sizeof text - 1; ++i)
            text[n++] = s[i];
    }
    void add(const char *s) { add(s, textLength(s)); }
    void addNumber(uint64_t value, unsigned base, int minDigits)
    {
        char digits[32];
        int count = 0;
        do {
            digits[count++] = "0123456789ABCDEF"[value % base];
            value /= base;
        } while (value != 0 && count < 32);
        while (count < minDigits && count < 32)
            digits[count++] = '0';
        while (count > 0)
            add(&digits[--count], 1);
    }
};

Line g_line;

void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            return;
        data += written;
        size -= size_t(written);
    }
}

// "yyyy-MM-dd hh:mm:ss" in local time, from the offset taken at install
// (localtime is not safe here).
void addTimeStamp(Line &line)
{
    int64_t t = int64_t(::time(nullptr)) + g_utcOffset;
    int64_t days = t / 86400;
    int64_t secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    line.addNumber(uint64_t(year), 10, 4);
    line.add("-");
    line.addNumber(uint64_t(month), 10, 2);
    line.add("-");
    line.addNumber(uint64_t(day), 10, 2);
    line.add(" ");
    line.addNumber(uint64_t(secs / 3600), 10, 2);
    line.add(":");
    line.addNumber(uint64_t(secs / 60 % 60), 10, 2);
    line.add(":");
    line.addNumber(uint64_t(secs % 60), 10, 2);
}

// One report line as a debug line of the log: to the report file and to
// standard error.
void emitLine(int fd)
{
    static Line out;
    out.n = 0;
    addTimeStamp(out);
    out.add(" , , Line: 0, Content: ");
    out.add(g_line.text, g_line.n);
    out.add("\n");
    if (fd >= 0)
        writeAll(fd, out.text, out.n);
    g_line.add("\n");
    writeAll(STDERR_FILENO, g_line.text, g_line.n);
    g_line.n = 0;
}

// ------------------------------------------------ modules and symbols

uint64_t parseHex(const char *&p)
{
    uint64_t value = 0;
    for (;; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9')
            value = value * 16 + uint64_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + uint64_t(c - 'a' + 10);
        else
            return value;
    }
}

const char *endOfLine(const char *p)
{
    while (*p && *p != '\n')
        ++p;
    return p;
}

// Past the blanks and the field that follows them.
const char *skipField(const char *q, const char *lineEnd)
{
    while (q < lineEnd && *q == ' ')
        ++q;
    while (q < lineEnd && *q != ' ')
        ++q;
    return q;
}

// Finds each frame's module in /proc/self/maps; sets modulePath and the
// address to look up (relative to the module's load base for a shared
// object or a position-independent program).
void findModules(int frameCount)
{
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    size_t size = 0;
    while (size < sizeof g_maps - 1) {
        const ssize_t got = ::read(fd, g_maps + size, sizeof g_maps - 1 - size);
        if (got <= 0)
            break;
        size += size_t(got);
    }
    ::close(fd);
    g_maps[size] = '\0';

    static char basePath[kPathMax];
    basePath[0] = '\0';
    uintptr_t base = 0;
    for (const char *p = g_maps; *p;) {
        const char *lineEnd = endOfLine(p);
        const char *q = p;
        const uintptr_t start = uintptr_t(parseHex(q));
        ++q;
        const uintptr_t end = uintptr_t(parseHex(q));
        // perms, offset, dev, inode, path
        q = skipField(q, lineEnd);
        while (q < lineEnd && *q == ' ')
            ++q;
        const uintptr_t offset = uintptr_t(parseHex(q));
        q = skipField(skipField(q, lineEnd), lineEnd);
        while (q < lineEnd && *q == ' ')
            ++q;
        static char path[kPathMax];
        copyText(path, q, size_t(lineEnd - q), sizeof path);
        if (path[0] == '/') {
            if (offset == 0 || !sameText(path, basePath)) {
                copyText(basePath, path, textLength(path), sizeof basePath);
                base = start - offset;
            }
            for (int i = 0; i < frameCount; ++i) {
                Frame &f = g_frames[i];
                if (f.pc >= start && f.pc < end && f.modulePath[0] == '\0') {
                    copyText(f.modulePath, path, textLength(path), sizeof f.modulePath);
                    // ELF type 2 is a fixed-address program: its addresses as they are.
                    unsigned char header[18] = {};
                    const int elf = ::open(path, O_RDONLY | O_CLOEXEC);
                    if (elf >= 0) {
                        if (::read(elf, header, sizeof header) != ssize_t(sizeof header))
                            header[16] = 0;
                        ::close(elf);
                    }
                    const uintptr_t address = i == 0 ? f.pc : f.pc - 1; // return addresses point past the call
                    f.lookup = header[16] == 2 ? address : address - base;
                }
            }
        }
        p = *lineEnd ? lineEnd + 1 : lineEnd;
    }
}

void setPiece(char *to, const char *from, size_t length)
{
    if (length == 0 || (length >= 2 && from[0] == '?' && from[1] == '?'))
        copyText(to, "N/A", 3, kText);
    else
        copyText(to, from, length, kText);
}

// Runs the symboliser over the frames of one module and fills their pieces.
void symbolise(const char *modulePath, int frameCount)
{
    if (g_symboliser[0] == '\0')
        return;
    int argc = 0;
    g_argv[argc++] = g_symboliser;
    g_argv[argc++] = const_cast<char *>("-f");
    g_argv[argc++] = const_cast<char *>("-C");
    g_argv[argc++] = const_cast<char *>("-e");
    g_argv[argc++] = const_cast<char *>(modulePath);
    int indexes[kMaxFrames];
    int count = 0;
    for (int i = 0; i < frameCount; ++i) {
        if (!sameText(g_frames[i].modulePath, modulePath))
            continue;
        static Line hex;
        hex.n = 0;
        hex.add("0x");
        hex.addNumber(g_frames[i].lookup, 16, 1);
        copyText(g_addrText[count], hex.text, hex.n, sizeof g_addrText[count]);
        g_argv[argc++] = g_addrText[count];
        indexes[count++] = i;
    }
    g_argv[argc] = nullptr;

    int fds[2];
    if (::pipe(fds) != 0)
        return;
    // vfork: no fork handlers run (they may take locks the crash holds).
    const pid_t child = ::vfork();
    if (child == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, STDERR_FILENO);
        ::close(fds[0]);
        ::execve(g_symboliser, g_argv, environ);
        ::_exit(127);
    }
    ::close(fds[1]);
    size_t size = 0;
    if (child > 0) {
        while (size < sizeof g_read - 1) {
            const ssize_t got = ::read(fds[0], g_read + size, sizeof g_read - 1 - size);
            if (got <= 0)
                break;
            size += size_t(got);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ::close(fds[0]);
    g_read[size] = '\0';

    // Two lines per address: the function, then "file:line".
    const char *p = g_read;
    for (int k = 0; k < count && *p; ++k) {
        Frame &f = g_frames[indexes[k]];
        const char *end = endOfLine(p);
        setPiece(f.function, p, size_t(end - p));
        p = *end ? end + 1 : end;
        end = endOfLine(p);
        const char *colon = end;
        while (colon > p && *colon != ':')
            --colon;
        if (*colon == ':') {
            setPiece(f.file, p, size_t(colon - p));
            const char *digits = colon + 1;
            const char *digitsEnd = digits;
            while (digitsEnd < end && *digitsEnd >= '0' && *digitsEnd <= '9')
                ++digitsEnd;
            const bool none = digitsEnd == digits || (digitsEnd - digits == 1 && *digits == '0');
            setPiece(f.line, none ? "??" : digits, none ? 2 : size_t(digitsEnd - digits));
        }
        p = *end ? end + 1 : end;
    }
}

const char *baseName(const char *path)
{
    const char *name = path;
    for (const char *p = path; *p; ++p) {
        if (*p == '/')
            name = p + 1;
    }
    return name;
}

// ------------------------------------------------ the report

uint32_t exceptionCode(int signal, const siginfo_t *info, uintptr_t sp)
{
    switch (signal) {
    case SIGSEGV: {
        const uintptr_t address = uintptr_t(info->si_addr);
        const uintptr_t distance = address > sp ? address - sp : sp - address;
        return distance < 65536 ? 0xC00000FDu : 0xC0000005u; // stack overflow : access violation
    }
    case SIGBUS:
        return 0xC0000006u;
    case SIGILL:
        return 0xC000001Du;
    case SIGFPE:
        return info->si_code == FPE_INTDIV ? 0xC0000094u : info->si_code == FPE_INTOVF ? 0xC0000095u : 0xC0000090u;
    case SIGABRT:
        return 0x40000015u;
    case SIGTRAP:
        return 0x80000003u;
    }
    return 0xE0000000u | uint32_t(signal);
}

void onCrash(int signal, siginfo_t *info, void *context)
{
    const pid_t self = pid_t(::syscall(SYS_gettid));
    pid_t expected = 0;
    if (!g_crashingThread.compare_exchange_strong(expected, self)) {
        // Another thread is writing its report: let it finish, then die.
        if (expected != self) {
            const timespec pause { 30, 0 };
            ::nanosleep(&pause, nullptr);
        }
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }

    uintptr_t pc = 0;
    uintptr_t sp = 0;
    const auto *uc = static_cast<const ucontext_t *>(context);
#if defined(__x86_64__)
    pc = uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
    sp = uintptr_t(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__i386__)
    pc = uintptr_t(uc->uc_mcontext.gregs[REG_EIP]);
    sp = uintptr_t(uc->uc_mcontext.gregs[REG_ESP]);
#elif defined(__aarch64__)
    pc = uintptr_t(uc->uc_mcontext.pc);
    sp = uintptr_t(uc->uc_mcontext.sp);
#else
    (void)uc;
#endif

    const int index = g_reportIndex.load();
    const int fd = index >= 0 ? ::open(g_reportPaths[index], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644) : -1;

    g_line.n = 0;
    g_line.add("ErrorCode: ");
    g_line.addNumber(exceptionCode(signal, info, sp), 16, 8);
    g_line.add(", Address: ");
    g_line.addNumber(pc, 16, 8);
    g_line.add(", Flags: ");
    g_line.addNumber(uint32_t(info->si_code), 16, 8);
    emitLine(fd);

    // The walk starts at the faulting instruction; the handler's own frames
    // and the signal trampoline before it are left out.
    const int raw = ::backtrace(g_raw, kMaxFrames + 8);
    int first = -1;
    for (int i = 0; i < raw; ++i) {
        if (uintptr_t(g_raw[i]) == pc) {
            first = i;
            break;
        }
    }
    int frameCount = 0;
    if (first < 0 && pc != 0)
        g_frames[frameCount++].pc = pc;
    for (int i = first < 0 ? 0 : first; i < raw && frameCount < kMaxFrames; ++i)
        g_frames[frameCount++].pc = uintptr_t(g_raw[i]);
    for (int i = 0; i < frameCount; ++i) {
        Frame &f = g_frames[i];
        f.modulePath[0] = '\0';
        copyText(f.function, "N/A", 3, kText);
        copyText(f.file, "N/A", 3, kText);
        copyText(f.line, "N/A", 3, kText);
    }
    findModules(frameCount);
    for (int i = 0; i < frameCount; ++i) {
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j)
            seen = sameText(g_frames[j].modulePath, g_frames[i].modulePath);
        if (!seen && g_frames[i].modulePath[0] != '\0')
            symbolise(g_frames[i].modulePath, frameCount);
    }

    g_line.add("CallStack:");
    emitLine(fd);
    for (int i = 0; i < frameCount; ++i) {
        const Frame &f = g_frames[i];
        g_line.add(f.function);
        g_line.add(" () : [ ");
        g_line.add(f.modulePath[0] ? baseName(f.modulePath) : "N/A");
        g_line.add(" ] (File:  ");
        g_line.add(f.file);
        g_line.add(" , Line  ");
        g_line.add(f.line);
        g_line.add(" )");
        emitLine(fd);
    }
    if (fd >= 0)
        ::close(fd);

    // The default action ends the process (no return to the faulting code).
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

} // namespace

namespace KeCrashHandler {

void install()
{
    if (g_installed.exchange(true))
        return;
    // backtrace loads its unwinder on first use; do that here, not in the handler.
    void *warm[2];
    ::backtrace(warm, 2);
    const QByteArray symboliser = QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("addr2line")));
    copyText(g_symboliser, symboliser.constData(), size_t(symboliser.size()), sizeof g_symboliser);
    const time_t now = ::time(nullptr);
    struct tm local;
    if (::localtime_r(&now, &local))
        g_utcOffset = local.tm_gmtoff;

    stack_t stack {};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    stack.ss_flags = 0;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action
    {
    };
    action.sa_sigaction = &onCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    for (const int signal : { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT })
        ::sigaction(signal, &action, nullptr);
}

void setReportPath(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    const int next = g_reportIndex.load() == 0 ? 1 : 0;
    copyText(g_reportPaths[next], bytes.constData(), size_t(bytes.size()), kPathMax);
    g_reportIndex.store(path.isEmpty() ? -1 : next);
}

} // namespace KeCrashHandler
