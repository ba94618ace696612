// patgen: writes the 512-byte test pattern "testbin.bin", a rising ramp of
// all byte values followed by a falling one. Arguments are ignored.
#include <cstdio>

int main()
{
    std::FILE *file = std::fopen("testbin.bin", "wb");
    if (file == nullptr) {
        std::fputs("'testbin.bin' create error\n", stderr);
        return 1;
    }
    for (int i = 0; i <= 255; ++i)
        std::fputc(i, file);
    for (int i = 255; i >= 0; --i)
        std::fputc(i, file);
    // The close writes the buffered bytes; its result is the exit status.
    return std::fclose(file);
}
