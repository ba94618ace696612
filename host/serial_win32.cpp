// Platform layer of the serial link on Win32 (communications functions).
// The port is set up so that ReadFile returns at once. A read that is to
// wait for its first byte changes the read time-outs for it: ReadFile then
// returns as soon as a byte has arrived, or when the time is up, and the
// run waits without keeping a processor busy.
#include <windows.h>
#include <mmsystem.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "fw.h"
#include "serial_port.h"

static HANDLE comm_handle = INVALID_HANDLE_VALUE;
static DCB comm_settings;
static COMMTIMEOUTS comm_timeouts;
static DWORD read_wait_ms;             // how long a ReadFile waits now for a first byte

std::uint32_t tick_ms() { return GetTickCount(); }

// COM10 and above open only through the device namespace.
static bool is_com_name(const char *name)
{
    if (std::strlen(name) < 4 || std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(name[2])) != 'M')
        return false;
    for (const char *p = name + 3; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

void comm_open(const char *device, int rate)
{
    std::memset(&comm_settings, 0, sizeof comm_settings);
    comm_settings.DCBlength = sizeof(DCB);
    comm_settings.BaudRate = static_cast<DWORD>(rate);
    comm_settings.ByteSize = 8;
    comm_settings.Parity = NOPARITY;
    comm_settings.StopBits = ONESTOPBIT;

    char path[sizeof "\\\\.\\" + 64];
    if (is_com_name(device) && std::strlen(device) < 64)
        std::snprintf(path, sizeof path, "\\\\.\\%s", device);
    else
        std::snprintf(path, sizeof path, "%.*s", static_cast<int>(sizeof path - 1), device);
    // Sleep(1) (see port_read) means 1 ms only with a 1 ms timer period;
    // the default period of about 15.6 ms would delay every answer.
    timeBeginPeriod(1);
    comm_handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (comm_handle == INVALID_HANDLE_VALUE)
        fail_run("comm open failed\n");
    if (!SetCommState(comm_handle, &comm_settings))
        fail_run("comm setup failed\n");

    comm_timeouts.ReadIntervalTimeout = MAXDWORD;
    comm_timeouts.ReadTotalTimeoutMultiplier = 0;
    comm_timeouts.ReadTotalTimeoutConstant = 0;
    comm_timeouts.WriteTotalTimeoutMultiplier = 0;
    comm_timeouts.WriteTotalTimeoutConstant = 0;
    SetCommTimeouts(comm_handle, &comm_timeouts);
    read_wait_ms = 0;
    EscapeCommFunction(comm_handle, SETDTR);
}

void comm_set_rate(int rate)
{
    comm_settings.BaudRate = static_cast<DWORD>(rate);
    if (!SetCommState(comm_handle, &comm_settings))
        fail_run("comm setup failed\n");
    PurgeComm(comm_handle, PURGE_RXCLEAR);
    PurgeComm(comm_handle, PURGE_TXCLEAR);
}

// One read that returns at once with what has arrived, 0 bytes included.
static int read_now(void *buffer, int n)
{
    DWORD got = 0;
    if (!ReadFile(comm_handle, buffer, static_cast<DWORD>(n), &got, nullptr))
        fail_run("serial r error\n");   // ERROR_NOT_READY etc.: the device is gone
    return static_cast<int>(got);
}

// With ReadIntervalTimeout and ReadTotalTimeoutMultiplier at MAXDWORD,
// a ReadFile that finds no byte waits for the first one, up to
// ReadTotalTimeoutConstant. 0 brings back the reads that return at once.
static void set_read_wait(DWORD ms)
{
    if (ms == read_wait_ms)
        return;
    comm_timeouts.ReadIntervalTimeout = MAXDWORD;
    comm_timeouts.ReadTotalTimeoutMultiplier = ms != 0 ? MAXDWORD : 0;
    comm_timeouts.ReadTotalTimeoutConstant = ms;
    if (SetCommTimeouts(comm_handle, &comm_timeouts))
        read_wait_ms = ms;
}

// Bytes in the driver's input queue; 0 when it cannot tell.
static int queued_bytes()
{
    COMSTAT status;
    DWORD errors = 0;
    if (!ClearCommError(comm_handle, &errors, &status))
        return 0;
    return static_cast<int>(status.cbInQue);
}

// A waiting read asks for no more than is queued, or for one byte when
// nothing is: some drivers hold a read until all it asks for has come,
// which would stretch a wait for the first byte into a wait for all.
int port_read(void *buffer, int n, unsigned wait_ms)
{
    if (wait_ms == 0) {
        set_read_wait(0);
        return read_now(buffer, n);
    }
    unsigned char *bytes = static_cast<unsigned char *>(buffer);
    const DWORD start = GetTickCount();
    for (DWORD passed = 0;; passed = GetTickCount() - start) {
        int queued = queued_bytes();
        set_read_wait(passed < wait_ms ? wait_ms - passed : 0);
        int got = read_now(bytes, queued > 0 ? (queued < n ? queued : n) : 1);
        if (got > 0 && got < n && (queued = queued_bytes()) > 0)
            got += read_now(bytes + got, queued < n - got ? queued : n - got);
        if (got > 0 || passed >= wait_ms)
            return got;
        // A driver that does not wait as asked is polled instead.
        if (GetTickCount() - start < wait_ms)
            Sleep(1);
    }
}

long comm_write_block(const void *bytes, unsigned long n)
{
    DWORD written = 0;
    if (!WriteFile(comm_handle, bytes, static_cast<DWORD>(n), &written, nullptr))
        return -1;
    return static_cast<long>(written);
}

void delay_ms(unsigned ms) { WaitForSingleObject(GetCurrentProcess(), ms); }

void comm_close()
{
    if (comm_handle == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(comm_handle);
    comm_handle = INVALID_HANDLE_VALUE;
    timeEndPeriod(1);
}
