// Stand-in for the runtime under Wine: writes each argument it was given
// (as the C runtime splits the command line) on a line of its own.
#include <windows.h>
#include <stdio.h>
int wmain(int argc, wchar_t** argv) {
    FILE* f = _wfopen(L"Z:\\tmp\\halvora-wine\\out.txt", L"wb");
    if (!f) return 1;
    for (int i = 1; i < argc; ++i) {
        char buf[4096];
        int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, buf, sizeof buf, NULL, NULL);
        fwrite(buf, 1, n > 0 ? n - 1 : 0, f);
        fputc('\n', f);
    }
    fclose(f);
    return 0;
}
