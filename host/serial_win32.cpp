// Platform layer of the serial link on Win32 (communications functions).
// The port is set up so that ReadFile returns at once with what has
// arrived; a wait polls it with a 1 ms sleep in between, so the run waits
// without keeping a processor busy.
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

// Every ReadFile returns at once (the time-outs set at the open). A wait
// polls with a 1 ms sleep between reads rather than letting ReadFile wait:
// a waiting ReadFile on a line whose other end has gone can spin inside
// the driver (seen under Wine on a pseudo-terminal) and overrun the limit
// by far, while the tick below always ends the wait in time.
int port_read(void *buffer, int n, unsigned wait_ms)
{
    const DWORD start = GetTickCount();
    for (;;) {
        int got = read_now(buffer, n);
        if (got > 0 || GetTickCount() - start >= wait_ms)
            return got;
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
