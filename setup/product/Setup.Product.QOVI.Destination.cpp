#include "Setup.Product.QOVI.Destination.h"

#include "ORV.Platform.h"
#include "ORV.Strings.h"
#include "ORV.Win32.h"
#include "ORV.Win32.Handles.h"
#include "Setup.Core.Access.h"
#include "Setup.Core.Actions.h"
#include "Setup.Core.Errors.h"
#include "Setup.Core.Helper.h"
#include "Setup.Core.Log.h"
#include "Setup.Core.UninstallRecord.h"

#include <mutex>
#include <vector>

namespace Setup::Product::QOVI {

using namespace Setup::Core;
using ORV::W;

namespace {

const std::u16string& DestPath() { return TSetupPersistent::Controller().DestPath(); }

bool IsPortableRun() { return TSetupPersistent::Controller().HasOption(Portable); }

// The installation folders that standard users could change before this process made them the
// administrators': what was there already may have been put there by one of them.
std::mutex gTakenOverLock;
std::vector<std::u16string> gTakenOver;

void RememberTakenOver(const std::u16string& folder) {
    std::lock_guard<std::mutex> lock(gTakenOverLock);
    gTakenOver.push_back(folder);
}

bool WasTakenOver(const std::u16string& folder) {
    std::lock_guard<std::mutex> lock(gTakenOverLock);
    for (const std::u16string& known : gTakenOver)
        if (ORV::Platform::SameTextLocale(known, folder)) return true;
    return false;
}

bool StandardUsersCanChange(const std::u16string& folder) {
    return StandardUsersCanWrite(folder) || StandardUsersCanReplace(folder);
}

bool IsEmptyFolder(const std::u16string& folder) {
    WIN32_FIND_DATAW found{};
    ORV::TScopedFindHandle find(FindFirstFileExW(W(ORV::LongPathForm(folder + u"*")), FindExInfoBasic, &found,
                                                 FindExSearchNameMatch, nullptr, 0));
    if (!find.IsValid()) return false;
    do {
        const std::u16string name = ORV::FromW(found.cFileName);
        if (name != u"." && name != u"..") return false;
    } while (FindNextFileW(find.Get(), &found));
    return true;
}

[[noreturn]] void Refuse(const char16_t* message, const std::u16string& folder) {
    throw EInstallerGeneralError(ORV::Format(message, {folder}));
}

void Protect(const std::u16string& folder) {
    SetProtectedAccess(folder, kInstallationFolderSddl);
    LogLine(u"Access set, for administrators only: " + folder + u" (" + kInstallationFolderSddl + u")");
}

} // namespace

void SecureDestination() {
    const std::u16string& dest = DestPath();
    if (IsPortableRun()) return;
    // Above the folder no access of ours can help: whoever may rename a folder there can put
    // another in its place.
    if (StandardUsersCanReplaceAbove(dest)) Refuse(kMsgDestinationBelowUsersFolder, dest);
    if (CreateFolderWithAccess(dest, kInstallationFolderSddl)) {
        LogLine(u"Folder created, for administrators only: " + dest + u" (" + kInstallationFolderSddl + u")");
        return;
    }
    const bool changeable = StandardUsersCanChange(dest);
    if (!IsProtectedFolder(dest)) {
        if (IsEmptyFolder(dest)) {
            Protect(dest);
            return;
        }
        if (DestinationIsInstallation()) {
            if (changeable) RememberTakenOver(dest);
            Protect(dest);
            return;
        }
    }
    // Someone else's files: their access is theirs to keep, and ours cannot be made to hold.
    if (changeable) Refuse(kMsgDestinationHoldsOthersFiles, dest);
}

bool DestinationIsInstallation() {
    // The uninstaller knows the installation as its own before it runs.
    return TSetupPersistent::Controller().Mode() == smUninstall ||
           TSetupPersistent::Product().InstalledVersion() >= 1 || ORV::FileExists(DestPath() + kUninstallDataName);
}

bool MayRunInstalledCode() {
    const std::u16string& dest = DestPath();
    // A portable copy's own configuration says so, whatever the run is.
    return !IsPortableRun() && !TSetupPersistent::Product().IsPortable() && DestinationIsInstallation() &&
           !WasTakenOver(dest) && !StandardUsersCanChange(dest);
}

bool MayStartFromDestination() { return !IsPortableRun() && !StandardUsersCanChange(DestPath()); }

} // namespace Setup::Product::QOVI
