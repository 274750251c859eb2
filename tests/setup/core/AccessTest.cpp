// Who may change a file or folder. Wine keeps no ACLs, only what maps onto the Unix mode bits,
// so the decisions are tested on security descriptors written here, as Windows reports its
// folders and as Wine reports its own, and on real folders whose mode bits a test opens up.

#include "ORV.Utils.Strings.h"
#include "ORV.Win32.h"
#include "Setup.Core.Access.h"
#include "Setup.Core.Errors.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <filesystem>
#include <string>

using namespace Setup::Core;
using TestSupport::TTempDir;

namespace {

namespace fs = std::filesystem;

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

constexpr uint32_t kRead = FILE_READ_DATA, kDeleteChild = FILE_DELETE_CHILD;
const std::u16string kTrustedInstaller = u"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
const std::u16string kBob = u"S-1-5-21-1004336348-1177238915-682003330-1001";

} // namespace

TEST(Access, DecidesFromTheOwnerAndTheEntriesThatApplyToTheObjectItself) {
    struct TCase {
        const char* Label;
        std::u16string Sddl;
        uint32_t Rights;
        bool Granted;
    };
    const TCase cases[] = {
        {"Program Files", u"O:" + kTrustedInstaller + u"D:PAI(A;;FA;;;" + kTrustedInstaller + u")(A;CIIO;GA;;;" +
                              kTrustedInstaller + u")(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)"
                              u"(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)"
                              u"(A;;0x1200a9;;;AC)(A;OICIIO;GXGR;;;AC)",
         kFolderWriteRights, false},
        // Users may add folders to the root of a system drive, but not delete what it holds.
        {"a drive root: adding", u"O:SYD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)(A;OICIIO;SDGXGWGR;;;AU)"
                                 u"(A;;0x4;;;AU)",
         kFolderWriteRights, true},
        {"a drive root: deleting", u"O:SYD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"
                                   u"(A;OICIIO;SDGXGWGR;;;AU)(A;;0x4;;;AU)",
         kDeleteChild, false},
        {"a user's profile", u"O:" + kBob + u"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + kBob + u")",
         kFolderWriteRights, true},
        {"owned by a user", u"O:" + kBob + u"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", kFolderWriteRights, true},
        {"no DACL", u"O:BA", kFolderWriteRights, true},
        {"inherit-only for the users", u"O:BAD:P(A;OICI;FA;;;BA)(A;OICIIO;FA;;;BU)(A;OICIIO;FA;;;WD)",
         kFolderWriteRights, false},
        {"generic write for the users", u"O:BAD:P(A;;FA;;;BA)(A;;GW;;;BU)", kFolderWriteRights, true},
        {"generic all for the interactive", u"O:BAD:P(A;;FA;;;BA)(A;;GA;;;IU)", kDeleteChild, true},
        {"the DACL to everyone", u"O:BAD:P(A;;FA;;;BA)(A;;WD;;;WD)", kFolderWriteRights, true},
        {"read for everyone", u"O:BAD:P(A;;FA;;;BA)(A;;FR;;;WD)", kFolderWriteRights, false},
        {"the installation folder's", kInstallationFolderSddl, kFolderWriteRights, false},
        {"the installation folder's, read", kInstallationFolderSddl, kRead, true},
        {"a user's data, written", AdministratorsWithReaderSddl(kBob), kFolderWriteRights, false},
        {"a user's data, read by him", AdministratorsWithReaderSddl(kBob), kRead, true},
        {"a user's data, read by others", AdministratorsWithReaderSddl(u"SY"), kRead, false},
    };
    for (const TCase& c : cases) EXPECT_EQ(GrantsStandardUsers(c.Sddl, c.Rights), c.Granted) << c.Label;

    // A NULL DACL lets everyone do anything (Wine reads "D:NO_ACCESS_CONTROL" as an empty one).
    SECURITY_DESCRIPTOR nullDacl{};
    ASSERT_TRUE(InitializeSecurityDescriptor(&nullDacl, SECURITY_DESCRIPTOR_REVISION));
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&nullDacl, administrators, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&nullDacl, TRUE, nullptr, FALSE));
    EXPECT_TRUE(GrantsStandardUsers(&nullDacl, kFolderWriteRights));
    EXPECT_THROW(GrantsStandardUsers(u"D:(A;;FA;;;nobody)", kRead), ORV::Exception);
}

// Wine reports every folder as owned by the account that runs the program, with full control
// for it, and the Unix bits of the other accounts as the entry for Everyone. On Windows such an
// owner is a user like any other.
TEST(Access, ReadsWhatWineReportsAsTheAdministratorsOwnUnlessOthersMayWrite) {
    const std::u16string me = CurrentUserSid();
    const std::u16string closed = u"O:" + me + u"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + me + u")(A;OICI;0x1200a9;;;WD)";
    const std::u16string open = u"O:" + me + u"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + me + u")(A;OICI;0x1301ff;;;WD)";
    EXPECT_EQ(GrantsStandardUsers(closed, kFolderWriteRights), !UnderWine());
    EXPECT_TRUE(GrantsStandardUsers(open, kFolderWriteRights));

    const TTempDir dir;
    fs::create_directories(dir / "Mine" / "Inner");
    TestSupport::WriteText(dir / "Mine" / "Inner" / "file.txt", "x");
    fs::create_directories(dir / "Theirs" / "Inner");
    TestSupport::WriteText(dir / "Theirs" / "Inner" / "file.txt", "x");
    ASSERT_TRUE(TestSupport::LetEveryoneChange(dir / "Theirs"));
    const std::u16string mine = dir.File("Mine"), theirs = dir.File("Theirs");
    if (UnderWine()) {
        EXPECT_FALSE(StandardUsersCanWrite(mine));
        EXPECT_FALSE(StandardUsersCanReplace(mine + u"\\Inner\\file.txt"));
        EXPECT_FALSE(StandardUsersCanRedirect(mine + u"\\Inner\\file.txt"));
    }
    EXPECT_TRUE(StandardUsersCanWrite(theirs));
    // What a folder that others may change holds can be replaced, however closed it is itself.
    EXPECT_FALSE(StandardUsersCanWrite(theirs + u"\\Inner")) << "Inner keeps its own mode";
    EXPECT_TRUE(StandardUsersCanReplace(theirs + u"\\Inner"));
    EXPECT_TRUE(StandardUsersCanReplaceAbove(theirs + u"\\Inner\\file.txt"));
    EXPECT_TRUE(StandardUsersCanRedirect(theirs + u"\\Inner\\file.txt"));
    EXPECT_TRUE(StandardUsersCanRedirect(theirs + u"\\file.txt"));
    EXPECT_TRUE(StandardUsersCanWrite(dir.File("missing")));
}

// The installation folder's access is there from the folder's first moment, on every folder the
// call makes; a link is never given it (what it leads to would be).
TEST(Access, MakesFoldersWithTheirAccessAndRefusesLinks) {
    // Outlives the folder with the link, which Wine cannot remove, so that it is never left
    // dangling there (the clean-up would not end).
    const TTempDir target;
    const TTempDir dir;
    const std::u16string made = dir.File("a") + u"\\b\\QOVI\\";
    EXPECT_TRUE(CreateFolderWithAccess(made, kInstallationFolderSddl));
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "QOVI"));
    EXPECT_FALSE(CreateFolderWithAccess(made, kInstallationFolderSddl)) << "it is there already";
    TestSupport::WriteText(dir / "file", "x");
    EXPECT_THROW(CreateFolderWithAccess(dir.File("file"), kInstallationFolderSddl), ORV::EOSError);

    SetProtectedAccess(dir.File("a"), kInstallationFolderSddl);
    if (!UnderWine()) {
        // Only Windows keeps what was set; Wine makes its report up from the mode bits.
        for (const std::u16string& folder : {made, dir.File("a")}) {
            const std::u16string read = ReadAccess(folder);
            EXPECT_EQ(read.rfind(u"O:BAD:P", 0), 0u) << ORV::Utf16ToUtf8(read);
            EXPECT_FALSE(GrantsStandardUsers(read, kFolderWriteRights)) << ORV::Utf16ToUtf8(read);
        }
    }

    ASSERT_TRUE(TestSupport::MakeFolderLink(dir / "link", target.Path()));
    const std::u16string message = TestSupport::MessageOf<EInstallerGeneralError>(
        [&] { SetProtectedAccess(dir.File("link"), kInstallationFolderSddl); });
    EXPECT_EQ(message, u"\"" + dir.File("link") + u"\" is a link to another place, not a folder of its own");
    if (UnderWine()) TestSupport::RunLinuxCommand("rm -f '" + TestSupport::UnixPath(dir / "link") + "'");
}
