#include "Setup.Core.AppRepo.h"

#include "ORV.Strings.h"
#include "ORV.Utils.Strings.h"
#include "ORV.Win32.Handles.h"
#include "Setup.Core.Log.h"

#include <algorithm>
#include <vector>

namespace Setup::Core {

using ORV::FromW;
using ORV::TScopedRegKey;
using ORV::W;

namespace {

const std::u16string kUninstallKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::u16string KeyPath(const std::u16string& keyName) { return kUninstallKey + u"\\" + keyName; }

// The key as an administrator finds it in the registry editor of a 32-bit system; a 64-bit one
// shows the 32-bit view below WOW6432Node.
std::u16string LoggedKey(const std::u16string& keyName) { return u"HKLM\\" + KeyPath(keyName); }

// Every value goes to the log with its type and data, or with the reason it could not be written.
void LogValue(LSTATUS status, const std::u16string& keyName, const char16_t* valueName, const char16_t* type,
              const std::u16string& data) {
    const std::u16string value = LoggedKey(keyName) + u"\\" + valueName + u" (" + type + u")";
    if (status == ERROR_SUCCESS)
        LogLine(u"Registry value written: " + value + u" = " + data);
    else
        LogLine(u"Registry value cannot be written (" + LogReason(static_cast<uint32_t>(status)) + u"): " + value);
}

void WriteString(HKEY key, const std::u16string& keyName, const char16_t* valueName, const std::u16string& value) {
    LogValue(RegSetValueExW(key, W(valueName), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
             keyName, valueName, u"REG_SZ", value);
}

void WriteDword(HKEY key, const std::u16string& keyName, const char16_t* valueName, DWORD value) {
    LogValue(RegSetValueExW(key, W(valueName), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
             keyName, valueName, u"REG_DWORD", ORV::IntToStr(value));
}

std::u16string LocalDate() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t text[16];
    swprintf(text, 16, L"%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    return FromW(text);
}

// The program of a command line that may quote it: "C:\x\Uninstall.exe" /ARG -> C:\x\Uninstall.exe.
std::u16string UnquotedProgram(const std::u16string& commandLine) {
    if (commandLine.empty() || commandLine.front() != u'"') return commandLine;
    const size_t close = commandLine.find(u'"', 1);
    return commandLine.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1);
}

// What one registry view says about the installation folder.
bool FindInView(const std::u16string& keyName, REGSAM view, std::u16string& path) {
    TScopedRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, W(KeyPath(keyName)), 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS)
        return false;
    std::u16string candidate = ORV::IncludeTrailingBackslash(ORV::ReadRegistryString(key.Get(), u"InstallPath"));
    if (!ORV::DirectoryExists(candidate))
        candidate = ORV::ExtractFilePath(UnquotedProgram(ORV::ReadRegistryString(key.Get(), u"UninstallString")));
    if (!ORV::DirectoryExists(candidate)) candidate = ORV::ExtractFilePath(ORV::ReadRegistryString(key.Get(), u"DisplayIcon"));
    if (!ORV::DirectoryExists(candidate)) return false;
    path = candidate;
    return true;
}

} // namespace

std::u16string TSetupAppRepo::KeyName(const std::u16string& name) {
    std::u16string key = name;
    key.erase(std::remove(key.begin(), key.end(), u' '), key.end());
    return key;
}

void TSetupAppRepo::Register(const std::u16string& name, const std::u16string& uninstallerPath,
                             const std::u16string& homePage, const std::u16string& publisher,
                             const std::u16string& version, uint32_t sizeKiB) {
    const std::u16string keyName = KeyName(name);
    if (keyName.empty()) return;
    Unregister(name);

    TScopedRegKey key;
    DWORD disposition = 0;
    const LSTATUS created =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, W(KeyPath(keyName)), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE | KEY_WOW64_32KEY, nullptr, key.Receive(), &disposition);
    if (created != ERROR_SUCCESS) {
        LogLine(u"Registry key cannot be created (" + LogReason(static_cast<uint32_t>(created)) + u"): " +
                LoggedKey(keyName) + u" (32-bit view)");
        return;
    }
    LogLine(std::u16string(disposition == REG_CREATED_NEW_KEY ? u"Registry key created: " : u"Registry key opened: ") +
            LoggedKey(keyName) + u" (32-bit view)");
    const HKEY handle = key.Get();
    WriteDword(handle, keyName, u"NoModify", 1);
    WriteDword(handle, keyName, u"NoRepair", 1);
    WriteString(handle, keyName, u"DisplayIcon", uninstallerPath);
    WriteString(handle, keyName, u"DisplayName", name);
    WriteString(handle, keyName, u"DisplayVersion", version);
    WriteString(handle, keyName, u"InstallDate", LocalDate());
    const std::u16string folder = ORV::IncludeTrailingBackslash(ORV::ExtractFilePath(uninstallerPath));
    WriteString(handle, keyName, u"InstallPath", folder);
    WriteString(handle, keyName, u"InstallLocation", folder);
    WriteString(handle, keyName, u"Publisher", publisher);
    std::u16string quoted(1, u'"');
    quoted.append(uninstallerPath).append(1, u'"');
    WriteString(handle, keyName, u"UninstallString", quoted);
    WriteString(handle, keyName, u"QuietUninstallString", quoted + u" /AUTO /SILENT");
    WriteDword(handle, keyName, u"EstimatedSize", sizeKiB);
    WriteString(handle, keyName, u"URLInfoAbout", homePage);
}

void TSetupAppRepo::Unregister(const std::u16string& name) {
    const std::u16string keyName = KeyName(name);
    if (keyName.empty()) return;
    TScopedRegKey parent;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, W(kUninstallKey), 0, KEY_READ | KEY_WRITE | DELETE | KEY_WOW64_32KEY,
                      parent.Receive()) != ERROR_SUCCESS)
        return;
    const LSTATUS deleted = RegDeleteTreeW(parent.Get(), W(keyName));
    if (deleted == ERROR_SUCCESS)
        LogLine(u"Registry key removed: " + LoggedKey(keyName) + u" (32-bit view)");
    else if (deleted != ERROR_FILE_NOT_FOUND)
        LogLine(u"Registry key cannot be removed (" + LogReason(static_cast<uint32_t>(deleted)) + u"): " +
                LoggedKey(keyName) + u" (32-bit view)");
}

bool TSetupAppRepo::FindInstallPath(const std::u16string& name, std::u16string& path) {
    const std::u16string keyName = KeyName(name);
    if (keyName.empty()) return false;
    return FindInView(keyName, KEY_WOW64_32KEY, path) || FindInView(keyName, KEY_WOW64_64KEY, path);
}

} // namespace Setup::Core
