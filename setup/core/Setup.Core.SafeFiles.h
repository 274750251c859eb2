// Files in a folder that someone other than the elevated run can change while the run works in
// it: a user's profile, where a program of that user, without elevation, may swap a folder for a
// junction between the moment the run lists a file and the moment it opens it. Such a swap must
// not turn the run's copy into a read of any file, nor its delete into a delete of any file that
// an administrator can reach.
//
// Every file and folder below the root is therefore opened by a handle that does not follow a
// link at its own name (FILE_FLAG_OPEN_REPARSE_POINT, with FILE_FLAG_BACKUP_SEMANTICS for a
// folder), and that handle is checked twice before anything is read, written or deleted through
// it: it must not be a link itself (Windows opens the link rather than its target), and its
// final path (GetFinalPathNameByHandleW, in which the system has resolved every link on the way)
// must be the root's final path followed by the path below the root as it was listed. A delete
// goes through that handle (FileDispositionInfo), never again by the name. What fails a check is
// skipped, logged and left as it is: a link is never entered, and what it points to is never
// read, copied or deleted.
//
// The root is held open without delete sharing for as long as its TSafeFolder lives, so that it
// cannot be renamed or removed meanwhile. It is refused when it is a link, when it is reached
// through one (its final path is not its own), and when it lies on the network, whose server
// answers for the final path.
#pragma once

#ifndef _WIN32
#error "Setup.Core.SafeFiles.h is for the Windows build only"
#endif

#include "ORV.Classes.Streams.h"
#include "ORV.Win32.Handles.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace Setup::Core {

// Whether Path lies on the network: a UNC path ("\\server\share\...", also in the extended
// form "\\?\UNC\...") or a path on a drive that the system reports as remote.
bool IsNetworkPath(const std::u16string& path);

// A file opened by TSafeFolder::OpenRead, read through the handle that passed the checks.
// Writing and resizing raise EStreamError.
class TSafeFileStream : public ORV::TStream {
public:
    explicit TSafeFileStream(ORV::TScopedKernelHandle handle) : FHandle(std::move(handle)) {}
    size_t Read(void* buffer, size_t count) override;
    size_t Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, ORV::TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t size) override;
    HANDLE Handle() const { return FHandle.Get(); }

private:
    ORV::TScopedKernelHandle FHandle;
};

class TSafeFolder {
public:
    // For tests: called with every path below a root (files and folders, without a trailing
    // backslash) right before the system is asked to open it, so that a test can swap a folder on the way for a link just
    // there. Set it before the run and clear it (an empty function) after; the hook is the
    // process's and is called on the thread that opens.
    using TBeforeOpen = std::function<void(const std::u16string& path)>;
    static void SetBeforeOpen(TBeforeOpen hook);

    // Opens the folder Folder (a full path; the trailing backslash may be left out) as the root
    // and holds it. When it cannot serve as one, the object is not valid, and the reason is
    // logged: a link, a folder reached through a link, a folder on the network, or one that
    // cannot be opened. A folder that does not exist is not valid either, and logs nothing.
    explicit TSafeFolder(const std::u16string& folder);
    // Creates the folder Folder and every missing folder above it, each one checked like a root
    // right after it is made, and opens it as the root. Raises EOSError, its text ending with
    // the folder, when a folder cannot be made or one fails its check (a link put in the way
    // meanwhile); a folder that this call made and that lies elsewhere is removed again.
    static std::unique_ptr<TSafeFolder> Create(const std::u16string& folder);
    TSafeFolder(const TSafeFolder&) = delete;
    TSafeFolder& operator=(const TSafeFolder&) = delete;

    bool IsValid() const { return FRoot.IsValid(); }
    // The root as given, with a trailing backslash.
    const std::u16string& Path() const { return FPath; }
    // Whether Path is the root or lies below it, by its name, ignoring case.
    bool Contains(std::u16string_view path) const;

    // Opens the file Path (below the root) for reading and checks it. Null when it is gone, is a
    // link or lies elsewhere than its name says (logged, except for a file that is gone).
    // Raises EOSError, its text ending with Path, when it exists but cannot be opened (held by
    // another program without read sharing).
    std::unique_ptr<TSafeFileStream> OpenRead(const std::u16string& path) const;
    // Writes what Source holds from its position to its end into the file Path below the root,
    // making it or replacing what it held, with the folders between it and the root; then gives
    // it the time and the attributes of From (a handle of the file copied; null for none).
    // Raises EOSError, its text ending with Path, when it cannot be written or the file or a
    // folder on its way fails its check; a file that this call made elsewhere is deleted again.
    void WriteFile(const std::u16string& path, ORV::TStream& source, HANDLE from) const;
    // Deletes the file Path below the root through its checked handle, read-only or not. True
    // when it is gone or was never there. False, logged, when it stays: a link, a file
    // elsewhere than its name says, a folder, or a file that cannot be deleted now (in use). Such
    // a file is left for good, never scheduled for the restart: at the restart the name could
    // lead anywhere.
    bool Delete(const std::u16string& path) const;
    // Renames the file From below the root to To, in the same folder, through the checked handle
    // of From; never replaces a file named To. False with the system's error as the last one
    // when it cannot: ERROR_FILE_NOT_FOUND when From is gone, ERROR_CANT_RESOLVE_FILENAME when
    // it is a link or lies elsewhere than its name says.
    bool Rename(const std::u16string& from, const std::u16string& to) const;
    // Removes the folder Folder (below the root, or the root itself, with or without the trailing
    // backslash) when it is empty, through its checked handle. Removing the root lets go of it:
    // the object is then no longer valid. True when it is gone; false when it stays, a link or a
    // folder that is not empty included. Never raises.
    bool RemoveFolderIfEmpty(const std::u16string& folder);
    // Removes everything below the root that can go and then the root itself, when that left it
    // empty; the object is then no longer valid. Each folder is held while it is emptied; links
    // stay as they are, and so does what they point to. Never raises: what cannot go stays.
    void RemoveAll();

private:
    TSafeFolder() = default;
    bool Open(const std::u16string& folder, bool logRefusal);
    // The final path that Path must have: the root's final path and the rest of Path.
    std::u16string ExpectedFinalPath(const std::u16string& path) const;
    // Whether the open Handle is no link and lies where Path says.
    bool IsWhereListed(HANDLE handle, const std::u16string& path) const;
    ORV::TScopedKernelHandle OpenChecked(const std::u16string& path, DWORD access, DWORD share, DWORD disposition,
                                         bool folder, bool& created) const;
    void CreateFoldersTo(const std::u16string& folder) const;
    void EmptyHeldFolder(const std::u16string& folder, HANDLE held) const;

    std::u16string FPath;
    std::u16string FFinalPath;
    ORV::TScopedKernelHandle FRoot;
};

// Copies every file below Source's root into Target's root, in the same folders, each read and
// written through checked handles (TSafeFolder), replacing files there and logging each copy. A
// link below Source is not entered, and a file found elsewhere than its name says is skipped.
// Raises EOSError when a file below Source exists but cannot be read, and what WriteFile raises.
void CopyTree(const TSafeFolder& source, const TSafeFolder& target);

} // namespace Setup::Core
