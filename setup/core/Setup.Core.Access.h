// Who may change a file or folder, and the access the setup gives to what it makes its own.
//
// The elevated run must not be steered by a standard user of the same machine: it never loads
// or starts code from a folder he can change, never leaves a deletion for the next restart where
// he could turn the path into a link by then, and makes a standard installation's folder as
// closed to him as Program Files is. The decisions are made here, from the security descriptor
// (owner and DACL) of each file or folder concerned.
//
// Wine keeps no ACLs: what it reports is made up from the Unix owner and mode bits. The owner
// and its entry then stand for the Unix account that runs Wine, whose every program is an
// administrator; what other accounts may do is the entry for Everyone. The decisions read it so.
#pragma once

#ifndef _WIN32
#error "Setup.Core.Access.h is for the Windows build only"
#endif

#include <windows.h>

#include <cstdint>
#include <string>

namespace Setup::Core {

// A standard installation's folder: SYSTEM, the Administrators and TrustedInstaller have full
// control, the Users read and execute, and so do the app containers, as in Program Files (a
// file dialog of a packaged app loads the player's shell menu); files and folders below
// inherit it. The owner is the Administrators group, so that the user who made the folder keeps
// no way to change it.
inline constexpr char16_t kInstallationFolderSddl[] =
    u"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
    u"(A;OICI;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)"
    u"(A;OICI;0x1200a9;;;BU)(A;OICI;0x1200a9;;;S-1-15-2-1)";

// The security of a folder or file that holds one user's data for the administrators: SYSTEM
// and the Administrators have full control, the user whose string SID is UserSid may read it;
// nobody else has access. Inherited below, owned by the Administrators.
std::u16string AdministratorsWithReaderSddl(const std::u16string& userSid);

// The string SID ("S-1-5-21-...") of the user this process runs as. Raises EOSError when the
// process's token cannot be read.
std::u16string CurrentUserSid();

// The rights that let a user change what a folder holds, or its access: add or write files,
// add folders, delete what it holds, delete or rename it, change its DACL or owner. Generic
// rights in an entry count with what they mean for files.
inline constexpr uint32_t kFolderWriteRights = 0x0002 /*FILE_WRITE_DATA, FILE_ADD_FILE*/ |
                                              0x0004 /*FILE_APPEND_DATA, FILE_ADD_SUBDIRECTORY*/ |
                                              0x0040 /*FILE_DELETE_CHILD*/ | 0x00010000 /*DELETE*/ |
                                              0x00040000 /*WRITE_DAC*/ | 0x00080000 /*WRITE_OWNER*/;

// Whether the security descriptor Sddl lets a standard user have any of Rights: it has no DACL
// or a NULL DACL, its owner (who may always change the DACL) is no administrator, or an
// allowing entry that applies to the object itself (inherit-only entries do not) grants one of
// Rights to a SID other than SYSTEM, the Administrators and TrustedInstaller. Denying entries
// are not weighed: the answer errs towards "yes". Raises EOSError for a malformed Sddl.
bool GrantsStandardUsers(const std::u16string& sddl, uint32_t rights);
// The same for a security descriptor in memory (absolute or self-relative).
bool GrantsStandardUsers(PSECURITY_DESCRIPTOR descriptor, uint32_t rights);

// Whether a standard user can change what Folder holds (GrantsStandardUsers with
// kFolderWriteRights on its security). A folder that does not exist yet, or whose security
// cannot be read, counts as one he can change.
bool StandardUsersCanWrite(const std::u16string& folder);

// Whether a standard user could put something of his own in the place of Path, a file or
// folder: delete or rename it (or change its access or owner), delete what its folder holds,
// or do either to a folder above it, up to the drive's root. A link (junction or symbolic link)
// on the way counts by its own security, and one he can write counts as his. Items that do not
// exist are skipped; one whose security cannot be read counts as his.
bool StandardUsersCanReplace(const std::u16string& path);

// StandardUsersCanReplace without Path's own security: only its folder and the folders above
// it, as they decide what can happen to Path whatever access it has itself.
bool StandardUsersCanReplaceAbove(const std::u16string& path);

// Whether a standard user could, by the system's next start, have made the name Path lead to
// something else: he can write its folder, or replace Path or a folder above it. A deletion
// left for the restart is safe only where this is false.
bool StandardUsersCanRedirect(const std::u16string& path);

// The owner and DACL of the file or folder Path (itself, not what a link there points to) as
// SDDL. Raises EOSError when it cannot be read.
std::u16string ReadAccess(const std::u16string& path);

// Gives the existing folder or file Path the DACL of Sddl, protected from what its parent hands
// down, and Sddl's owner when it names one; what lies below and inherits takes the new entries.
// Path is opened as itself and held while it changes, so that it cannot be replaced meanwhile;
// a link there is refused (EInstallerGeneralError naming it). Raises EOSError when the access
// cannot be set, and for a malformed Sddl.
void SetProtectedAccess(const std::u16string& path, const std::u16string& sddl);

// Creates Folder, and every missing folder above it, each with the security of Sddl from its
// first moment. False, with nothing made, when Folder exists already (as a folder). Raises
// EOSError when a folder cannot be made or a file stands in its place.
bool CreateFolderWithAccess(const std::u16string& folder, const std::u16string& sddl);

} // namespace Setup::Core
