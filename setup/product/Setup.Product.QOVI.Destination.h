// The destination folder as the elevated run finds it: a standard installation's folder is made
// writable by administrators only, as Program Files is, before anything is written into it or
// started from it; and the player's own programs and libraries there run elevated only from a
// folder that no standard user could have changed.
//
// A portable copy keeps the folder its user can write, as it is; nothing of the player is ever
// loaded or started elevated from it.
#pragma once

#include <string>

namespace Setup::Product::QOVI {

// Why a standard installation cannot go into the folder (its path fills the placeholder).
inline constexpr char16_t kMsgDestinationHoldsOthersFiles[] =
    u"Users who are not administrators can change the folder \"%s\", and it holds files that are not the "
    u"player's. The player cannot be installed there for all users: choose a new folder (in Program Files, "
    u"for instance) or install a portable copy.";
inline constexpr char16_t kMsgDestinationBelowUsersFolder[] =
    u"Users who are not administrators can change a folder above \"%s\". The player cannot be installed "
    u"there for all users: choose a folder in Program Files or right on a drive, or install a portable copy.";

// Whether the destination is an installation of the player: the uninstaller's own, or, for an
// install, one found there (a configuration with a version, or the uninstaller's record).
bool DestinationIsInstallation();

// Prepares the run's destination before anything is written into it. For a standard (not
// portable) installation:
// - a folder that a standard user could replace through a folder above it is refused
//   (kMsgDestinationBelowUsersFolder);
// - a missing folder is created, with the folders missing above it, with the installation
//   folder's access (kInstallationFolderSddl) from its first moment;
// - an empty folder, and one that holds an installation of the player (DestinationIsInstallation),
//   get that access;
// - any other folder keeps its own access and that of its files, and is refused when a standard
//   user can change it (kMsgDestinationHoldsOthersFiles). A drive root or a known folder of the
//   system always counts as one that holds other files.
// A portable installation's folder is left as it is. Refusals raise EInstallerGeneralError
// before anything is changed; a failure to make the folder or set its access raises EOSError.
void SecureDestination();

// Whether the elevated run may load or start code of the player installed in the destination
// before the run (its old shell-menu library, its "Elevator.exe"): only for a standard
// installation there (DestinationIsInstallation) in a folder that no standard user can change
// now nor could before this run made it the administrators'.
bool MayRunInstalledCode();

// Whether the elevated run may start a program of the destination that it has just written
// itself: only for a standard installation whose folder no standard user can change.
bool MayStartFromDestination();

} // namespace Setup::Product::QOVI
