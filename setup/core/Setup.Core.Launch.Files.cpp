#include "Setup.Core.Launch.Files.h"

#include "ORV.Platform.h"
#include "ORV.Strings.h"
#include "ORV.SysUtils.h"
#include "ORV.Utils.Strings.h"
#include "ORV.Win32.h"
#include "Setup.Core.Access.h"
#include "Setup.Core.Log.h"
#include "Setup.Core.Resources.h"

#include <atomic>

namespace Setup::Core {

using ORV::FromW;
using ORV::LongPathForm;
using ORV::W;

void CopyFileOrFail(const std::u16string& source, const std::u16string& target) {
    if (CopyFileW(W(LongPathForm(source)), W(LongPathForm(target)), FALSE)) {
        LogLine(u"Copied: " + source + u" -> " + target);
        return;
    }
    const DWORD error = GetLastError();
    ORV::RaiseOSError(error, source + u" -> " + target);
}

namespace {

std::atomic<bool> gRestartPending{false};

// At its next start the system deletes by name, as itself, through whatever links the name then
// passes. Where a standard user can write the folder, or replace a folder on the way, he could by
// then have made the name lead to any file of the system: nothing is left for the restart there.
bool MayDeleteAtRestart(const std::u16string& fileName) { return !StandardUsersCanRedirect(fileName); }

bool ScheduleDeletion(const std::u16string& fileName) {
    return MoveFileExW(W(LongPathForm(fileName)), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

// The system keeps the scheduled deletion in the registry until the restart, so an
// administrator finds it in the log whatever the file is.
bool ScheduleDeletionLogged(const std::u16string& fileName) {
    if (!MayDeleteAtRestart(fileName)) {
        LogLine(u"Left in place, not deleted at the next restart, since users who are not administrators can change "
                u"where it lies: " +
                fileName);
        return false;
    }
    if (ScheduleDeletion(fileName)) {
        LogLine(u"To be deleted at the next restart: " + fileName);
        return true;
    }
    LogLine(u"Cannot be deleted, not even at the next restart (" + LogReason(GetLastError()) + u"): " + fileName);
    return false;
}

} // namespace

void DeleteOnReboot(const std::u16string& fileName) { ScheduleDeletionLogged(fileName); }

void DeleteAtRestart(const std::u16string& fileName) {
    if (ScheduleDeletionLogged(fileName)) gRestartPending = true;
}

bool RestartPending() { return gRestartPending; }

namespace {

// Renames the file at Path to a new name in Folder; SpareName is that name.
bool MoveToSpareName(const std::u16string& path, const std::u16string& folder, std::u16string& spareName) {
    wchar_t spare[MAX_PATH] = {};
    if (!GetTempFileNameW(W(folder), L"del", 0, spare)) return false;
    DeleteFileW(spare);
    // A plain rename: a copy to another volume could not remove the file in use and would only
    // leave a second one behind.
    if (!MoveFileExW(W(path), spare, 0)) return false;
    spareName = FromW(spare);
    return true;
}

// Renames the file at Path, in use, out of the way and has the system delete it at the next
// restart: in the temporary folder, or in Path's own folder where the temporary folder is no
// safe place for that (MayDeleteAtRestart). Where neither is, it goes to the temporary folder
// all the same and stays there. SpareName is the new name, Scheduled whether it goes at the
// restart.
bool MoveAsideForRestart(const std::u16string& path, const std::u16string& fileName, std::u16string& spareName,
                         bool& scheduled) {
    std::u16string temp;
    try {
        temp = TempFolder();
    } catch (const ORV::Exception&) {
    }
    const std::u16string own = ORV::ExtractFilePath(fileName);
    for (const std::u16string& folder : {temp, own}) {
        if (folder.empty() || !MayDeleteAtRestart(folder + u"del.tmp")) continue;
        if (!MoveToSpareName(path, folder, spareName)) continue;
        // The caller's line tells of the move and the deletion at once.
        scheduled = ScheduleDeletion(spareName);
        return true;
    }
    scheduled = false;
    return !temp.empty() && MoveToSpareName(path, temp, spareName);
}

} // namespace

bool DeleteFileOrMoveAside(const std::u16string& fileName) {
    const std::u16string path = LongPathForm(fileName);
    const DWORD attributes = GetFileAttributesW(W(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    SetFileAttributesW(W(path), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(W(path))) {
        LogLine(u"Deleted: " + fileName);
        return true;
    }
    // In use: a running program or a loaded library can still be renamed, which frees its name
    // now, and the system removes the moved file when it restarts.
    std::u16string spare;
    bool scheduled = false;
    if (MoveAsideForRestart(path, fileName, spare, scheduled)) {
        if (scheduled)
            LogLine(u"In use, moved out of the way until the next restart: " + fileName + u" -> " + spare);
        else
            LogLine(u"In use, moved out of the way and left there, not deleted at the next restart: " + fileName +
                    u" -> " + spare);
        return true;
    }
    LogLine(u"In use, cannot be deleted now: " + fileName);
    return false;
}

void DeleteFileOrLater(const std::u16string& fileName) {
    const DWORD attributes = GetFileAttributesW(W(LongPathForm(fileName)));
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    // Not even a rename is possible (TEMP on another volume, no spare name, a program that lets
    // nobody touch the file): it keeps its name until the restart, which deletes it there.
    if (!DeleteFileOrMoveAside(fileName)) DeleteAtRestart(fileName);
}

} // namespace Setup::Core
