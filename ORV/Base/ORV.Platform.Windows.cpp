/*
 * Implements the platform layer on Windows: file existence checks, loading system libraries and
 * their exports, version and registry queries, path forms for long names, locale-aware text
 * comparison and conversion, error messages, and TFile, a thin wrapper around a file handle. Paths
 * handed to the system pass through LongPathForm, which rewrites only paths of MAX_PATH characters
 * or more into the extended-length form. TFile keeps its handle as an intptr_t, with -1 for
 * closed; Open closes any earlier handle first, and Read and Write split large counts into pieces
 * that the system's 32-bit counts can carry.
 */
#include "ORV.Platform.h"

#include "ORV.Strings.h"
#include "ORV.SysUtils.h"
#include "ORV.Win32.h"

#include <algorithm>
#include <vector>

namespace ORV {

namespace {
DWORD AttributesOf(const std::u16string& path) {
    // An empty path reports no attributes without asking the system, so both existence checks give
    // false for it.
    return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(W(LongPathForm(path)));
}
} // namespace

bool FileExists(const std::u16string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::u16string& path) {
    const DWORD attributes = AttributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    // GetSystemDirectoryW returns the needed size when the buffer is too small, so a result of
    // MAX_PATH or more means the folder did not fit.
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    std::wstring path(folder, length);
    path += L'\\';
    path += name;
    // Loading by full path makes the system folder's copy the one loaded, and the flag makes the
    // DLL's own dependencies resolve from that folder too.
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

TExportedFunction RequireExport(HMODULE module, std::u16string_view library, const char* name) {
    const auto function = reinterpret_cast<TExportedFunction>(GetProcAddress(module, name));
    // The error names the library and the export, as in gdiplus.dll: GdipDisposeImage, with the
    // code that GetProcAddress left.
    if (!function) RaiseLastOSError(std::u16string(library) + u": " + Utf8ToUtf16(name));
    return function;
}

uint32_t WindowsVersion() {
    // RtlGetVersion answers with the real version; GetVersionEx with what the manifest allows.
    using TRtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto getVersion = reinterpret_cast<TRtlGetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    // Example: version 10.0 gives 1000 and 6.1 gives 601; 601 is also the answer when
    // RtlGetVersion is missing or fails.
    if (getVersion && getVersion(&info) == 0) return info.dwMajorVersion * 100 + info.dwMinorVersion;
    return 601;
}

std::u16string ReadRegistryString(HKEY key, const char16_t* valueName) {
    DWORD type = 0, size = 0;
    // The first call asks only for the type and the size in bytes, and anything but a non-empty
    // string value gives an empty result.
    if (RegQueryValueExW(key, W(valueName), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
        return {};
    // The size is in bytes, so 7 bytes of data give 3 + 1 = 4 slots.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = size;
    if (RegQueryValueExW(key, W(valueName), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got) !=
        ERROR_SUCCESS)
        return {};
    // The extra slot provides the terminator that the stored data may lack.
    buffer[std::min<size_t>(got / sizeof(wchar_t), buffer.size() - 1)] = L'\0';
    return FromW(buffer.data());
}

std::u16string ExtendedLengthForm(const std::u16string& path) {
    // A path already in extended-length form is returned as it is.
    if (path.rfind(u"\\\\?\\", 0) == 0) return path;
    // The system takes an extended-length path as it stands: "/" is no separator there.
    if (path.find(u'/') != std::u16string::npos) {
        std::u16string backslashed = path;
        std::replace(backslashed.begin(), backslashed.end(), u'/', u'\\');
        return ExtendedLengthForm(backslashed);
    }
    // Example: \\server\share\a becomes \\?\UNC\server\share\a.
    if (path.rfind(u"\\\\", 0) == 0) return u"\\\\?\\UNC\\" + path.substr(2);
    // Example: C:\a becomes \\?\C:\a; relative and drive-relative paths such as C:a come back
    // unchanged, apart from slashes now turned into backslashes.
    if (path.size() >= 3 && path[1] == u':' && path[2] == u'\\') return u"\\\\?\\" + path;
    return path;
}

std::u16string LongPathForm(const std::u16string& path) {
    if (path.size() < MAX_PATH) return path;
    return ExtendedLengthForm(path);
}

} // namespace ORV

namespace ORV::Platform {

namespace {

int CompareIgnoreCase(std::u16string_view a, std::u16string_view b) {
    const int result = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, W(a), static_cast<int>(a.size()),
                                      W(b), static_cast<int>(b.size()));
    // CompareStringW returns 1, 2 or 3 for less, equal and greater, so subtracting CSTR_EQUAL
    // gives -1, 0 or 1; a failed call returns 0 and so gives -2.
    return result - CSTR_EQUAL;
}

} // namespace

bool SameTextLocale(std::u16string_view a, std::u16string_view b) {
    // Texts of different lengths never count as equal here, even where the locale would match
    // them; identical texts skip the system call.
    return a.size() == b.size() && (a == b || CompareIgnoreCase(a, b) == 0);
}

int CompareTextLocale(std::u16string_view a, std::u16string_view b) { return CompareIgnoreCase(a, b); }

std::u16string UpperCaseLocale(std::u16string_view text) {
    if (text.empty()) return {};
    // The first call, with no buffer, returns the length needed, which case mapping may make
    // differ from the input's.
    const int length = LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, W(text), static_cast<int>(text.size()),
                                    nullptr, 0);
    // If the size query fails, the text comes back unchanged.
    if (length <= 0) return std::u16string(text);
    std::u16string out(static_cast<size_t>(length), u'\0');
    LCMapStringW(LOCALE_USER_DEFAULT, LCMAP_UPPERCASE, W(text), static_cast<int>(text.size()), W(out.data()),
                 length);
    return out;
}

unsigned AnsiCodePage() { return GetACP(); }

std::string StringToAnsi(std::u16string_view text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_ACP, 0, W(text), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    // A failed conversion reports length 0 and so gives an empty string; AnsiToString below
    // behaves the same way.
    std::string out(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, 0, W(text), static_cast<int>(text.size()), out.data(), length, nullptr,
                            nullptr);
    return out;
}

std::u16string AnsiToString(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(length > 0 ? length : 0), u'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), W(out.data()), length);
    return out;
}

std::u16string ExecutableFileName() {
    std::u16string path(MAX_PATH, u'\0');
    for (;;) {
        // When the path does not fit, GetModuleFileNameW fills the buffer and returns its size, so
        // the loop doubles the buffer until the returned length is smaller.
        const DWORD length = GetModuleFileNameW(nullptr, W(path.data()), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

int32_t UserDefaultUILanguage() { return GetUserDefaultUILanguage(); }

uint32_t LastErrorCode() { return GetLastError(); }

std::u16string SystemErrorMessage(uint32_t code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text, which LocalFree releases;
    // an unknown code gives an empty message.
    std::u16string message = length ? FromW(buffer, length) : std::u16string();
    if (buffer) LocalFree(buffer);
    // System messages end in a line break, which would otherwise land in the middle of a formatted
    // error text.
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' '))
        message.pop_back();
    return message;
}

bool ResetFileAttributes(const std::u16string& fileName) {
    return SetFileAttributesW(W(LongPathForm(fileName)), FILE_ATTRIBUTE_NORMAL) != FALSE;
}

namespace {
HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
} // namespace

bool TFile::Open(const std::u16string& fileName, unsigned access, unsigned share, TCreation creation) {
    // Closing first means a failed Open leaves the file closed rather than still holding the old
    // handle.
    Close();
    DWORD desired = 0;
    if (access & faRead) desired |= GENERIC_READ;
    if (access & faWrite) desired |= GENERIC_WRITE;
    DWORD shareMode = 0;
    if (share & fsRead) shareMode |= FILE_SHARE_READ;
    if (share & fsWrite) shareMode |= FILE_SHARE_WRITE;
    if (share & fsDelete) shareMode |= FILE_SHARE_DELETE;
    const HANDLE handle =
        CreateFileW(W(LongPathForm(fileName)), desired, shareMode, nullptr,
                    creation == fcCreateAlways ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    FHandle = reinterpret_cast<intptr_t>(handle);
    return true;
}

void TFile::Close() {
    // -1 marks a closed file, the same value as INVALID_HANDLE_VALUE.
    if (FHandle != -1) {
        CloseHandle(AsHandle(FHandle));
        FHandle = -1;
    }
}

int64_t TFile::Read(void* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        // Each call takes at most 0x40000000 bytes, so the count always fits ReadFile's DWORD.
        const DWORD chunk = static_cast<DWORD>(count - done > 0x40000000 ? 0x40000000 : count - done);
        DWORD got = 0;
        if (!ReadFile(AsHandle(FHandle), static_cast<char*>(buffer) + done, chunk, &got, nullptr)) return -1;
        // Reading 0 bytes means the end of the file, so the bytes read so far are returned; a
        // failure returns -1 even after some bytes were read.
        if (got == 0) break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

int64_t TFile::Write(const void* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        const DWORD chunk = static_cast<DWORD>(count - done > 0x40000000 ? 0x40000000 : count - done);
        DWORD written = 0;
        if (!WriteFile(AsHandle(FHandle), static_cast<const char*>(buffer) + done, chunk, &written, nullptr))
            return -1;
        // A write that takes nothing ends the loop with a short count, which callers see as a
        // partial write.
        if (written == 0) break;
        done += written;
    }
    return static_cast<int64_t>(done);
}

int64_t TFile::Seek(int64_t offset, int origin) {
    LARGE_INTEGER distance, result;
    distance.QuadPart = offset;
    // Origins 0, 1 and 2 match TSeekOrigin's values; any other value counts from the end.
    const DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
    if (!SetFilePointerEx(AsHandle(FHandle), distance, &result, method)) return -1;
    return result.QuadPart;
}

// The file ends at the current file pointer, so callers seek first.
bool TFile::Truncate() { return SetEndOfFile(AsHandle(FHandle)) != FALSE; }

} // namespace ORV::Platform
