#include "Setup.Core.SafeFiles.h"

#include "ORV.Classes.StringList.h"
#include "ORV.Platform.h"
#include "ORV.Strings.h"
#include "ORV.SysUtils.h"
#include "ORV.Utils.Strings.h"
#include "ORV.Win32.h"
#include "Setup.Core.FileList.h"
#include "Setup.Core.Log.h"

#include <algorithm>
#include <vector>

namespace Setup::Core {

using ORV::W;

namespace {

// What a refused open reports: the name no longer leads to what was listed.
constexpr DWORD kRefused = ERROR_CANT_RESOLVE_FILENAME;

TSafeFolder::TBeforeOpen& BeforeOpen() {
    static TSafeFolder::TBeforeOpen hook;
    return hook;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    return CompareStringOrdinal(W(a), static_cast<int>(a.size()), W(b), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool StartsWithName(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && SameName(text.substr(0, prefix.size()), prefix);
}

// A drive root keeps its backslash: "C:" alone names the drive's current folder.
std::u16string WithoutTrailingBackslash(std::u16string path) {
    while (path.size() > 3 && path.back() == u'\\') path.pop_back();
    if (path.size() == 3 && path[1] == u':') return path;
    if (path.size() > 1 && path.back() == u'\\') path.pop_back();
    return path;
}

// The plain form of a path that the system gave in the extended-length form.
std::u16string PlainForm(std::u16string path) {
    if (StartsWithName(path, u"\\\\?\\UNC\\")) return u"\\\\" + path.substr(8);
    if (path.starts_with(u"\\\\?\\")) return path.substr(4);
    return path;
}

// The name under which the system knows the open Handle, every link on the way resolved; empty
// when it cannot say.
std::u16string FinalPathOf(HANDLE handle) {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < buffer.size()) return PlainForm(ORV::FromW(buffer.data(), length));
        buffer.resize(length + 1);
    }
}

// Path with its short names spelled out, as a final path spells them; Path itself when the
// system cannot tell.
std::u16string LongNameOf(const std::u16string& path) {
    const std::u16string asked = ORV::ExtendedLengthForm(path);
    const DWORD length = GetLongPathNameW(W(asked), nullptr, 0);
    if (length == 0) return path;
    std::vector<wchar_t> buffer(length + 1);
    const DWORD written = GetLongPathNameW(W(asked), buffer.data(), length + 1);
    if (written == 0 || written > length) return path;
    return PlainForm(ORV::FromW(buffer.data(), written));
}

bool AttributesOf(HANDLE handle, DWORD& attributes) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) return false;
    attributes = tag.FileAttributes;
    return true;
}

// Marks the file or folder that Handle holds for deletion when the handle closes; a read-only
// file loses that attribute first.
bool DeleteByHandle(HANDLE handle) {
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
        basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

struct TDirectoryEntry {
    std::u16string Name;
    DWORD Attributes;
};

// The entries of the folder that Handle holds, read through that handle rather than by a name
// that could lead elsewhere by now. Stops quietly where the system cannot read on.
std::vector<TDirectoryEntry> ListByHandle(HANDLE handle) {
    std::vector<TDirectoryEntry> entries;
    std::vector<LONGLONG> buffer(8 * 1024);
    const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(handle, kind, buffer.data(), size)) {
        kind = FileIdBothDirectoryInfo;
        for (size_t offset = 0;;) {
            const auto* entry =
                reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(reinterpret_cast<const char*>(buffer.data()) + offset);
            std::u16string name = ORV::FromW(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != u"." && name != u"..") entries.push_back({std::move(name), entry->FileAttributes});
            if (entry->NextEntryOffset == 0) break;
            offset += entry->NextEntryOffset;
        }
    }
    return entries;
}

enum class TSafeOpen { Opened, Missing, Refused, Failed };

} // namespace

bool IsNetworkPath(const std::u16string& path) {
    if (StartsWithName(path, u"\\\\?\\UNC\\")) return true;
    std::u16string plain = path.starts_with(u"\\\\?\\") ? path.substr(4) : path;
    // The system takes a slash for a backslash: "//server/share" is a share too.
    std::replace(plain.begin(), plain.end(), u'/', u'\\');
    if (plain.starts_with(u"\\\\")) return true;
    if (plain.size() < 2 || plain[1] != u':') return false;
    const std::u16string root = plain.substr(0, 2) + u"\\";
    return GetDriveTypeW(W(root)) == DRIVE_REMOTE;
}

// ---- TSafeFileStream

size_t TSafeFileStream::Read(void* buffer, size_t count) {
    size_t total = 0;
    while (total < count) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(count - total, 1u << 30));
        DWORD read = 0;
        if (!ReadFile(FHandle.Get(), static_cast<char*>(buffer) + total, piece, &read, nullptr)) throw ORV::EReadError();
        if (read == 0) break;
        total += read;
    }
    return total;
}

size_t TSafeFileStream::Write(const void*, size_t) { throw ORV::EStreamError(u"Stream write error"); }

int64_t TSafeFileStream::Seek(int64_t offset, ORV::TSeekOrigin origin) {
    LARGE_INTEGER distance{}, position{};
    distance.QuadPart = offset;
    const DWORD method = origin == ORV::soBeginning ? FILE_BEGIN : origin == ORV::soCurrent ? FILE_CURRENT : FILE_END;
    if (!SetFilePointerEx(FHandle.Get(), distance, &position, method)) throw ORV::EStreamError(u"Stream seek error");
    return position.QuadPart;
}

int64_t TSafeFileStream::Size() {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(FHandle.Get(), &size)) throw ORV::EStreamError(u"Stream size error");
    return size.QuadPart;
}

void TSafeFileStream::SetSize(int64_t) { throw ORV::EStreamError(u"Stream write error"); }

// ---- TSafeFolder

void TSafeFolder::SetBeforeOpen(TBeforeOpen hook) { BeforeOpen() = std::move(hook); }

TSafeFolder::TSafeFolder(const std::u16string& folder) { Open(folder, true); }

bool TSafeFolder::Open(const std::u16string& folder, bool logRefusal) {
    FRoot.Reset();
    FPath = ORV::IncludeTrailingBackslash(folder);
    FFinalPath.clear();
    if (!ORV::IsFullPath(FPath)) return false;
    if (IsNetworkPath(FPath)) {
        if (logRefusal) LogLine(u"Skipped, a folder on the network: " + FPath);
        return false;
    }
    const std::u16string self = WithoutTrailingBackslash(FPath);
    // Held without delete sharing: nobody renames or removes it while this object lives.
    FRoot.Reset(CreateFileW(W(ORV::LongPathForm(self)), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!FRoot.IsValid()) {
        const DWORD error = GetLastError();
        if (logRefusal && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            LogLine(u"Cannot be opened (" + LogReason(error) + u"): " + FPath);
        return false;
    }
    DWORD attributes = 0;
    const std::u16string finalPath = FinalPathOf(FRoot.Get());
    if (!AttributesOf(FRoot.Get(), attributes) || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) || finalPath.empty() || !SameName(finalPath, LongNameOf(self))) {
        if (logRefusal) LogLine(u"Skipped, a link or a folder reached through one: " + FPath);
        FRoot.Reset();
        return false;
    }
    FFinalPath = finalPath;
    return true;
}

std::unique_ptr<TSafeFolder> TSafeFolder::Create(const std::u16string& folder) {
    const std::u16string path = ORV::IncludeTrailingBackslash(folder);
    std::unique_ptr<TSafeFolder> result(new TSafeFolder);
    if (!ORV::DirectoryExists(path)) {
        // The nearest folder above that exists is checked as a root, and each one below it is
        // made and checked in turn.
        std::u16string existing = path;
        do {
            const std::u16string parent = ORV::ExtractFilePath(WithoutTrailingBackslash(existing));
            if (parent.empty() || parent.size() >= existing.size())
                ORV::RaiseOSError(ERROR_PATH_NOT_FOUND, u"\r\n" + path);
            existing = parent;
        } while (!ORV::DirectoryExists(existing));
        const TSafeFolder above(existing);
        if (!above.IsValid()) ORV::RaiseOSError(kRefused, u"\r\n" + existing);
        above.CreateFoldersTo(path);
    }
    if (!result->Open(path, true))
        ORV::RaiseOSError(ORV::DirectoryExists(path) ? kRefused : ERROR_PATH_NOT_FOUND, u"\r\n" + path);
    return result;
}

bool TSafeFolder::Contains(std::u16string_view path) const {
    return !FPath.empty() &&
           (StartsWithName(path, FPath) || SameName(path, std::u16string_view(FPath).substr(0, FPath.size() - 1)));
}

std::u16string TSafeFolder::ExpectedFinalPath(const std::u16string& path) const {
    const std::u16string below = path.size() > FPath.size() ? WithoutTrailingBackslash(path.substr(FPath.size())) : u"";
    if (below.empty()) return FFinalPath;
    return FFinalPath.ends_with(u'\\') ? FFinalPath + below : FFinalPath + u"\\" + below;
}

bool TSafeFolder::IsWhereListed(HANDLE handle, const std::u16string& path) const {
    DWORD attributes = 0;
    if (!AttributesOf(handle, attributes) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    const std::u16string finalPath = FinalPathOf(handle);
    return !finalPath.empty() && SameName(finalPath, ExpectedFinalPath(path));
}

namespace {

// Opens Path below the root Folder without following a link at its name, and checks it.
ORV::TScopedKernelHandle OpenBelow(const TSafeFolder& folder, const std::u16string& path, DWORD access, DWORD share,
                                   DWORD disposition, bool isFolder, TSafeOpen& result,
                                   const std::function<bool(HANDLE)>& check) {
    if (!folder.IsValid() || !folder.Contains(path)) {
        result = TSafeOpen::Refused;
        SetLastError(kRefused);
        return {};
    }
    const std::u16string name = WithoutTrailingBackslash(path);
    if (const auto& hook = BeforeOpen()) hook(name);
    ORV::TScopedKernelHandle handle(CreateFileW(
        W(ORV::LongPathForm(name)), access | FILE_READ_ATTRIBUTES, share, nullptr, disposition,
        FILE_FLAG_OPEN_REPARSE_POINT | (isFolder ? FILE_FLAG_BACKUP_SEMANTICS : 0), nullptr));
    if (!handle.IsValid()) {
        const DWORD error = GetLastError();
        result = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TSafeOpen::Missing : TSafeOpen::Failed;
        return {};
    }
    const bool created = disposition != OPEN_EXISTING && GetLastError() != ERROR_ALREADY_EXISTS;
    if (!check(handle.Get())) {
        // What this open made elsewhere goes again, through the same handle.
        if (created) DeleteByHandle(handle.Get());
        LogLine(u"Skipped, a link or not where it was listed: " + path);
        result = TSafeOpen::Refused;
        handle.Reset();
        SetLastError(kRefused);
        return {};
    }
    result = TSafeOpen::Opened;
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

} // namespace

ORV::TScopedKernelHandle TSafeFolder::OpenChecked(const std::u16string& path, DWORD access, DWORD share,
                                                  DWORD disposition, bool folder, bool& created) const {
    TSafeOpen result = TSafeOpen::Failed;
    ORV::TScopedKernelHandle handle =
        OpenBelow(*this, path, access, share, disposition, folder, result, [&](HANDLE opened) {
            DWORD attributes = 0;
            return IsWhereListed(opened, path) && AttributesOf(opened, attributes) &&
                   static_cast<bool>(attributes & FILE_ATTRIBUTE_DIRECTORY) == folder;
        });
    created = handle.IsValid() && GetLastError() != ERROR_ALREADY_EXISTS;
    if (!handle.IsValid() && result == TSafeOpen::Missing) SetLastError(ERROR_FILE_NOT_FOUND);
    return handle;
}

void TSafeFolder::CreateFoldersTo(const std::u16string& folder) const {
    const std::u16string target = ORV::IncludeTrailingBackslash(folder);
    if (!Contains(target)) ORV::RaiseOSError(kRefused, u"\r\n" + target);
    for (size_t slash = target.find(u'\\', FPath.size()); slash != std::u16string::npos;
         slash = target.find(u'\\', slash + 1)) {
        const std::u16string step = target.substr(0, slash);
        if (!CreateDirectoryW(W(ORV::ExtendedLengthForm(step)), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            ORV::RaiseLastOSError(u"\r\n" + step);
        bool created = false;
        if (!OpenChecked(step, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         OPEN_EXISTING, true, created)
                 .IsValid())
            ORV::RaiseLastOSError(u"\r\n" + step);
    }
}

std::unique_ptr<TSafeFileStream> TSafeFolder::OpenRead(const std::u16string& path) const {
    TSafeOpen result = TSafeOpen::Failed;
    ORV::TScopedKernelHandle handle =
        OpenBelow(*this, path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                  false, result, [&](HANDLE opened) {
                      DWORD attributes = 0;
                      return IsWhereListed(opened, path) && AttributesOf(opened, attributes) &&
                             !(attributes & FILE_ATTRIBUTE_DIRECTORY);
                  });
    if (result == TSafeOpen::Failed) {
        const DWORD error = GetLastError();
        throw ORV::EFOpenError(
            ORV::Format(u"Cannot open file \"%s\". %s", {path, ORV::Platform::SystemErrorMessage(error)}), error);
    }
    if (!handle.IsValid()) return nullptr;
    return std::make_unique<TSafeFileStream>(std::move(handle));
}

void TSafeFolder::WriteFile(const std::u16string& path, ORV::TStream& source, HANDLE from) const {
    const std::u16string folder = ORV::ExtractFilePath(path);
    if (folder.size() > FPath.size()) CreateFoldersTo(folder);
    bool created = false;
    const ORV::TScopedKernelHandle target =
        OpenChecked(path, GENERIC_WRITE | DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, OPEN_ALWAYS, false, created);
    if (!target.IsValid()) ORV::RaiseLastOSError(u"\r\n" + path);
    const auto fail = [&] {
        const DWORD error = GetLastError();
        if (created) DeleteByHandle(target.Get());
        ORV::RaiseOSError(error, u"\r\n" + path);
    };
    if (!created && !SetEndOfFile(target.Get())) fail();
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        size_t read = 0;
        try {
            read = source.Read(buffer.data(), buffer.size());
        } catch (const ORV::Exception&) {
            if (created) DeleteByHandle(target.Get());
            throw;
        }
        if (read == 0) break;
        DWORD written = 0;
        if (!::WriteFile(target.Get(), buffer.data(), static_cast<DWORD>(read), &written, nullptr) || written != read) fail();
    }
    FILE_BASIC_INFO basic{};
    if (from && GetFileInformationByHandleEx(from, FileBasicInfo, &basic, sizeof basic)) {
        FILE_BASIC_INFO copied{};
        copied.LastWriteTime = basic.LastWriteTime;
        copied.FileAttributes = basic.FileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                        FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
        if (copied.FileAttributes == 0) copied.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(target.Get(), FileBasicInfo, &copied, sizeof copied);
    }
}

bool TSafeFolder::Delete(const std::u16string& path) const {
    TSafeOpen result = TSafeOpen::Failed;
    ORV::TScopedKernelHandle handle =
        OpenBelow(*this, path, DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  OPEN_EXISTING, false, result, [&](HANDLE opened) { return IsWhereListed(opened, path); });
    if (result == TSafeOpen::Missing) return true;
    if (result == TSafeOpen::Refused) return false;
    DWORD attributes = 0;
    if (!handle.IsValid() || !AttributesOf(handle.Get(), attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !DeleteByHandle(handle.Get())) {
        // Left for good: a deletion at the restart would go by the name, which by then may lead
        // anywhere.
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            LogLine(u"Cannot be deleted, left where it is (" + LogReason(GetLastError()) + u"): " + path);
        return false;
    }
    handle.Reset();
    LogLine(u"Deleted: " + path);
    return true;
}

bool TSafeFolder::Rename(const std::u16string& from, const std::u16string& to) const {
    if (!Contains(to) || !SameName(ORV::ExtractFilePath(from), ORV::ExtractFilePath(to))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    bool created = false;
    const ORV::TScopedKernelHandle handle = OpenChecked(
        from, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, false, created);
    if (!handle.IsValid()) return false;
    // The system's own form of the new name: the rename call takes no other.
    const std::u16string target = u"\\??\\" + PlainForm(to);
    std::vector<uint8_t> data(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(char16_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(data.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(char16_t));
    std::copy(target.begin(), target.end(), reinterpret_cast<char16_t*>(info->FileName));
    return SetFileInformationByHandle(handle.Get(), FileRenameInfo, info, static_cast<DWORD>(data.size())) != FALSE;
}

bool TSafeFolder::RemoveFolderIfEmpty(const std::u16string& folder) {
    if (!IsValid()) return false;
    const std::u16string path = ORV::IncludeTrailingBackslash(folder);
    if (!SameName(path, FPath)) {
        bool created = false;
        const ORV::TScopedKernelHandle handle = OpenChecked(
            path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, true, created);
        if (!handle.IsValid() || !DeleteByHandle(handle.Get())) return false;
        LogLine(u"Removed folder: " + path);
        return true;
    }
    // The root is held without delete sharing, so it is let go and opened anew to go; the new
    // handle must find the very folder that was held.
    FRoot.Reset();
    const std::u16string self = WithoutTrailingBackslash(FPath);
    ORV::TScopedKernelHandle handle(CreateFileW(W(ORV::LongPathForm(self)), DELETE | FILE_READ_ATTRIBUTES,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                                nullptr));
    DWORD attributes = 0;
    if (handle.IsValid() && AttributesOf(handle.Get(), attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && SameName(FinalPathOf(handle.Get()), FFinalPath) &&
        DeleteByHandle(handle.Get())) {
        handle.Reset();
        LogLine(u"Removed folder: " + FPath);
        FFinalPath.clear();
        return true;
    }
    handle.Reset();
    Open(FPath, false);
    return false;
}

void TSafeFolder::EmptyHeldFolder(const std::u16string& folder, HANDLE held) const {
    for (const TDirectoryEntry& entry : ListByHandle(held)) {
        const std::u16string path = folder + entry.Name;
        if (!(entry.Attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            Delete(path);
            continue;
        }
        if (entry.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            LogLine(u"Skipped, a link: " + path);
            continue;
        }
        // Held without delete sharing while it is emptied, then removed through the same handle.
        bool created = false;
        const ORV::TScopedKernelHandle subfolder =
            OpenChecked(path, FILE_LIST_DIRECTORY | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, true, created);
        if (!subfolder.IsValid()) continue;
        EmptyHeldFolder(path + u"\\", subfolder.Get());
        if (DeleteByHandle(subfolder.Get())) LogLine(u"Removed folder: " + path + u"\\");
    }
}

void TSafeFolder::RemoveAll() {
    if (!IsValid()) return;
    EmptyHeldFolder(FPath, FRoot.Get());
    RemoveFolderIfEmpty(FPath);
    FRoot.Reset();
}

void CopyTree(const TSafeFolder& source, const TSafeFolder& target) {
    ORV::TORVStringList files;
    TFileSearchHelper().Search(source.Path(), {}, files);
    for (int32_t i = 0; i < files.Count(); ++i) {
        const std::u16string& file = files.Strings(i);
        const std::unique_ptr<TSafeFileStream> stream = source.OpenRead(file);
        if (!stream) continue;
        const std::u16string copy = target.Path() + file.substr(source.Path().size());
        target.WriteFile(copy, *stream, stream->Handle());
        LogLine(u"Copied: " + file + u" -> " + copy);
    }
}

} // namespace Setup::Core
