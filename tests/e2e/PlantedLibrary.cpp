// A library that notes in "planted.log" beside itself the program of every process that loads
// it. Planted where the installer must never load a library, it tells whether it was: its code
// runs at the load itself, before any of its entry points is called.
#include <windows.h>

namespace {

void NoteLoad(HMODULE self) {
    wchar_t log[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(self, log, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    wchar_t* name = log + length;
    while (name > log && name[-1] != L'\\') --name;
    if (static_cast<size_t>(name - log) + 12 >= MAX_PATH) return;
    lstrcpyW(name, L"planted.log");
    wchar_t program[MAX_PATH] = {};
    const DWORD programLength = GetModuleFileNameW(nullptr, program, MAX_PATH - 2);
    program[programLength] = L'\r';
    program[programLength + 1] = L'\n';
    const HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, program, (programLength + 2) * sizeof(wchar_t), &written, nullptr);
    CloseHandle(file);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) NoteLoad(instance);
    return TRUE;
}

// What an installer looks for in a shell-menu library it removes.
STDAPI DllUnregisterServer() { return S_OK; }
