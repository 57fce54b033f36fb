// Does what Windows does at logon with the Run value the registry file
// imported: reads it and starts it with CreateProcessW.
#include <windows.h>
#include <stdio.h>
int wmain(void) {
    wchar_t value[4096]; DWORD size = sizeof value;
    LONG rc = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                           L"Halvora.lite", RRF_RT_REG_SZ, NULL, value, &size);
    if (rc != ERROR_SUCCESS) { printf("no value %ld\n", rc); return 2; }
    FILE* f = _wfopen(L"Z:\\tmp\\halvora-wine\\value.txt", L"wb");
    char buf[8192]; int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, buf, sizeof buf, NULL, NULL);
    fwrite(buf, 1, n - 1, f); fclose(f);
    STARTUPINFOW si = {sizeof si}; PROCESS_INFORMATION pi;
    if (!CreateProcessW(NULL, value, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
        printf("CreateProcessW failed %lu\n", GetLastError()); return 3; }
    WaitForSingleObject(pi.hProcess, 20000);
    printf("started\n"); return 0;
}
