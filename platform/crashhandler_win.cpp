// The crash handler on Windows: the process's unhandled-exception filter,
// walking the faulting thread's stack with the debug-help library. After a
// stack overflow the report is made on a helper thread with an emergency
// stack of its own (128 KiB), since the faulting thread has none left.

#include "crashhandler.h"

#include <windows.h>

#include <dbghelp.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#pragma comment(lib, "dbghelp.lib")

namespace {

// Reserve size for the helper thread that reports a stack overflow.
constexpr size_t kEmergencyStack = 131072;
// Capacity of each frame piece including its terminator; longer text is truncated to fit.
constexpr size_t kText = 1024;
constexpr int kMaxFrames = 64;

// Two slots, so setReportPath fills the one the reporter is not pointed at and then switches the
// index; -1 means no report file.
wchar_t g_reportPaths[2][MAX_PATH * 2];
std::atomic<int> g_reportIndex { -1 };
std::atomic<bool> g_installed { false };
// Handed to the helper thread: set before it is created, read by reportOnOwnStack.
EXCEPTION_POINTERS *g_pointers = nullptr;
// The thread whose stack is walked, set by the filter because report may run on another thread.
DWORD g_faultingThread = 0;

struct Frame
{
    char module[kText];
    char function[kText];
    char file[kText];
    char line[kText];
};

// The file gets the log's debug-line layout with a local timestamp and CRLF; standard error gets
// only the bare text.
void writeLine(HANDLE file, const char *text)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char line[4 * kText + 256];
    const int n
        = _snprintf_s(line, sizeof line, _TRUNCATE, "%04u-%02u-%02u %02u:%02u:%02u , , Line: 0, Content: %s\r\n",
            now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, text);
    DWORD written = 0;
    if (file != INVALID_HANDLE_VALUE && n > 0)
        WriteFile(file, line, DWORD(n), &written, nullptr);
    std::fprintf(stderr, "%s\n", text);
}

// Writes the error line, walks the faulting thread's stack resolving each frame's function, file,
// line and module, then writes the frames and frees their records.
void report(EXCEPTION_POINTERS *pointers)
{
    const int index = g_reportIndex.load();
    // Opens or creates the file for appending, sharing read and write so other open handles on it
    // do not block the report.
    HANDLE file = index >= 0 ? CreateFileW(g_reportPaths[index], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                             : INVALID_HANDLE_VALUE;
    const EXCEPTION_RECORD *record = pointers->ExceptionRecord;
    char text[4 * kText + 128];
    _snprintf_s(text, sizeof text, _TRUNCATE, "ErrorCode: %08X, Address: %08llX, Flags: %08X",
        unsigned(record->ExceptionCode), static_cast<unsigned long long>(uintptr_t(record->ExceptionAddress)),
        unsigned(record->ExceptionFlags));
    writeLine(file, text);

    const HANDLE process = GetCurrentProcess();
    // The faulting thread (the report may run on a helper thread).
    const HANDLE thread = OpenThread(THREAD_ALL_ACCESS, FALSE, g_faultingThread);
    SymSetOptions(SYMOPT_LOAD_LINES | SYMOPT_DEFERRED_LOADS | SYMOPT_UNDNAME);
    // TRUE loads symbols of every module already in the process; deferred loading delays each
    // until a lookup needs it.
    SymInitialize(process, nullptr, TRUE);

    // StackWalk64 updates the context it is given as it unwinds, so a copy is walked and the
    // exception's own context stays untouched.
    CONTEXT context = *pointers->ContextRecord;
    STACKFRAME64 frame {};
#if defined(_M_X64)
    const DWORD machine = IMAGE_FILE_MACHINE_AMD64;
    frame.AddrPC.Offset = context.Rip;
    frame.AddrFrame.Offset = context.Rbp;
    frame.AddrStack.Offset = context.Rsp;
#else
    const DWORD machine = IMAGE_FILE_MACHINE_I386;
    frame.AddrPC.Offset = context.Eip;
    frame.AddrFrame.Offset = context.Ebp;
    frame.AddrStack.Offset = context.Esp;
#endif
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrFrame.Mode = AddrModeFlat;
    frame.AddrStack.Mode = AddrModeFlat;

    // One heap block of 4096 bytes per frame record.
    Frame *frames[kMaxFrames] = {};
    int count = 0;
    // The walk ends at 64 frames, when StackWalk64 fails, or when the frame address reaches zero.
    while (count < kMaxFrames
        && StackWalk64(
            machine, process, thread, &frame, &context, nullptr, SymFunctionTableAccess64, SymGetModuleBase64, nullptr)
        && frame.AddrFrame.Offset != 0) {
        auto *f = static_cast<Frame *>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(Frame)));
        if (!f)
            break;
        std::strcpy(f->module, "N/A");
        std::strcpy(f->function, "N/A");
        std::strcpy(f->file, "N/A");
        std::strcpy(f->line, "N/A");
        // SYMBOL_INFO ends in a name array, so the buffer adds room for a name of up to kText - 1
        // characters.
        alignas(SYMBOL_INFO) char symbolBuffer[sizeof(SYMBOL_INFO) + kText];
        auto *symbol = reinterpret_cast<SYMBOL_INFO *>(symbolBuffer);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = kText - 1;
        DWORD64 displacement = 0;
        if (SymFromAddr(process, frame.AddrPC.Offset, &displacement, symbol))
            strncpy_s(f->function, symbol->Name, _TRUNCATE);
        IMAGEHLP_LINE64 line {};
        line.SizeOfStruct = sizeof line;
        DWORD lineDisplacement = 0;
        if (SymGetLineFromAddr64(process, frame.AddrPC.Offset, &lineDisplacement, &line)) {
            strncpy_s(f->file, line.FileName, _TRUNCATE);
            _snprintf_s(f->line, kText, _TRUNCATE, "%lu", line.LineNumber);
        }
        IMAGEHLP_MODULE64 module {};
        module.SizeOfStruct = sizeof module;
        if (SymGetModuleInfo64(process, frame.AddrPC.Offset, &module))
            strncpy_s(f->module, module.ModuleName, _TRUNCATE);
        frames[count++] = f;
    }
    SymCleanup(process);
    if (thread)
        CloseHandle(thread);

    writeLine(file, "CallStack:");
    for (int i = 0; i < count; ++i) {
        _snprintf_s(text, sizeof text, _TRUNCATE, "%s () : [ %s ] (File:  %s , Line  %s )", frames[i]->function,
            frames[i]->module, frames[i]->file, frames[i]->line);
        writeLine(file, text);
        // Each record is freed right after its line is written.
        HeapFree(GetProcessHeap(), 0, frames[i]);
    }
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

DWORD WINAPI reportOnOwnStack(LPVOID)
{
    report(g_pointers);
    return 0;
}

// Returning EXCEPTION_EXECUTE_HANDLER from this filter ends the process; with the error mode set
// at install, no fault dialog is shown.
LONG WINAPI onUnhandledException(EXCEPTION_POINTERS *pointers)
{
    g_faultingThread = GetCurrentThreadId();
    if (pointers->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
        // Too little stack is left here: the report runs on a thread with a
        // stack of the emergency size, walking this thread's saved context.
        g_pointers = pointers;
        HANDLE helper = CreateThread(
            nullptr, kEmergencyStack, &reportOnOwnStack, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        if (helper) {
            WaitForSingleObject(helper, INFINITE);
            CloseHandle(helper);
        }
        return EXCEPTION_EXECUTE_HANDLER;
    }
    report(pointers);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

namespace KeCrashHandler {

void install()
{
    if (g_installed.exchange(true))
        return;
    // Keeps the system's fault and critical-error boxes from appearing.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(&onUnhandledException);
}

void setReportPath(const QString &path)
{
    // Alternates slots: from -1 or 1 it writes slot 0, from 0 slot 1, and only then publishes the
    // new index.
    const int next = g_reportIndex.load() == 0 ? 1 : 0;
    const std::wstring wide = path.toStdWString();
    wcsncpy_s(g_reportPaths[next], wide.c_str(), _TRUNCATE);
    // An empty path stores -1, so the next report goes to standard error only.
    g_reportIndex.store(path.isEmpty() ? -1 : next);
}

} // namespace KeCrashHandler
