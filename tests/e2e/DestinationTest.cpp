// The folder an installation goes into, through the real demo installer: a standard
// installation's folder becomes the administrators' before anything is written there, a folder
// that other users can change and that holds their files is refused, nothing that was in the
// folder before is loaded as the administrator, and a portable copy keeps its folder as it is.
//
// Wine keeps no ACLs (it maps what it can onto the Unix mode bits and reports the rest made up
// from them), so the access a run gives is read from its log, and read back from the folder
// only on Windows.

#include "InstallerDriver.h"
#include "Setup.Core.Access.h"

#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

using namespace InstallerDriver;

namespace {

namespace fs = std::filesystem;

std::string Utf8(const std::u16string& text) { return ORV::Utf16ToUtf8(text); }

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// The security that the log gives for Folder ("...: FOLDER (SDDL)"); empty when it gives none.
std::u16string LoggedAccess(const std::string& log, const std::u16string& folder) {
    const std::string mark = ": " + Utf8(folder) + " (";
    const size_t start = log.find(mark);
    if (start == std::string::npos) return {};
    const size_t from = start + mark.size(), end = log.find(")\r\n", from);
    return ORV::Utf8ToUtf16(log.substr(from, end - from));
}

// What a security descriptor says of the folder: whether its DACL is protected from what the
// parent hands down, and which of the users' groups may change what it holds.
struct TFolderAccess {
    bool Protected = false;
    std::vector<std::string> Writers;
};

TFolderAccess AccessOf(PSECURITY_DESCRIPTOR descriptor) {
    TFolderAccess access;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    access.Protected = (control & SE_DACL_PROTECTED) != 0;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl) {
        access.Writers.push_back("everyone (no DACL)");
        return access;
    }
    const std::pair<WELL_KNOWN_SID_TYPE, const char*> groups[] = {{WinBuiltinUsersSid, "Users"},
                                                                  {WinAuthenticatedUserSid, "Authenticated Users"},
                                                                  {WinWorldSid, "Everyone"},
                                                                  {WinInteractiveSid, "INTERACTIVE"}};
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE || (allowed->Header.AceFlags & INHERIT_ONLY_ACE)) continue;
        DWORD mask = allowed->Mask;
        MapGenericMask(&mask, &mapping);
        if (!(mask & Setup::Core::kFolderWriteRights)) continue;
        for (const auto& [type, name] : groups)
            if (IsWellKnownSid(&allowed->SidStart, type)) access.Writers.push_back(name);
    }
    return access;
}

TFolderAccess AccessOf(const std::u16string& sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(ORV::W(sddl), SDDL_REVISION_1, &descriptor, nullptr))
        return {false, {"(no security descriptor)"}};
    TFolderAccess access = AccessOf(descriptor);
    LocalFree(descriptor);
    return access;
}

TFolderAccess AccessOfFolder(const std::u16string& folder) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(ORV::W(folder), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return {false, {"(unreadable)"}};
    TFolderAccess access = AccessOf(descriptor);
    LocalFree(descriptor);
    return access;
}

// Holds File open as a program does that lets others read it and nothing else.
ORV::TScopedKernelHandle HoldOpen(const fs::path& file) {
    return ORV::TScopedKernelHandle(
        CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

} // namespace

// An existing empty folder, and a new one with new folders above it: before the first file,
// each folder of the installation gets a protected DACL that lets none of the users' groups
// write.
TEST_F(DemoInstaller, AStandardInstallationsFolderIsWritableByAdministratorsOnly) {
    const TTempDir logs;
    for (const std::u16string& folder : {DestFolder(), DestFolder() + u"Apps\\QOVI\\"}) {
        SCOPED_TRACE(Utf8(folder));
        const fs::path log = logs / "install.log";
        fs::remove(log);
        const TOutcome outcome =
            RunInstaller(DemoInstallerFile(), u"/AUTO=\"" + folder + u"\" /SILENT /LOG=\"" + log.u16string() + u"\"");
        ASSERT_EQ(outcome.ExitCode, 0u);
        const std::string text = FileText(log);
        const std::u16string sddl = LoggedAccess(text, folder);
        ASSERT_FALSE(sddl.empty()) << text;
        const TFolderAccess access = AccessOf(sddl);
        EXPECT_TRUE(access.Protected) << Utf8(sddl);
        EXPECT_EQ(access.Writers, std::vector<std::string>{}) << Utf8(sddl);
        // The access comes before the first file.
        EXPECT_LT(text.find(Utf8(sddl)), text.find("Written: ")) << text;
        if (!UnderWine()) {
            const TFolderAccess onDisk = AccessOfFolder(folder);
            EXPECT_TRUE(onDisk.Protected);
            EXPECT_EQ(onDisk.Writers, std::vector<std::string>{});
        }
    }
}

// A shell-menu library that someone put into the folder before the run is never loaded: not in
// a folder that holds no installation, nor in one whose installation other users could change.
TEST_F(DemoInstaller, ALibraryPlantedInTheFolderIsNeverLoaded) {
    struct TCase {
        const char* Label;
        bool Installation;
    };
    for (const TCase c :
         {TCase{"a folder with no installation", false}, TCase{"an installation others could change", true}}) {
        SCOPED_TRACE(c.Label);
        const TTempDir dest{fs::path(L"C:\\")};
        fs::create_directories(dest / "System");
        fs::copy_file(TestSupport::BuiltFile(QOVI_PLANTED_LIBRARY), dest / "System" / "qovi_menu32.dll");
        if (c.Installation) {
            // A later version than this setup's, so that the run installs afresh over it.
            TestSupport::WriteText(dest / "QOVI.ini", "[System]\r\nUserMode=1\r\nVersion=5600\r\n");
            ASSERT_TRUE(TestSupport::LetEveryoneChange(dest.Path()));
        }
        const TOutcome outcome = RunInstaller(DemoInstallerFile(), u"/AUTO=" + Quoted(dest) + u" /SILENT");
        EXPECT_TRUE(outcome.Boxes.empty()) << Utf8(outcome.Boxes.front().Text);
        EXPECT_EQ(outcome.ExitCode, 0u);
        EXPECT_FALSE(fs::exists(dest / "System" / "planted.log")) << FileText(dest / "System" / "planted.log");
        EXPECT_TRUE(fs::exists(dest / "Uninstall.dat"));
        RemoveTraces();
    }
}

// A folder that other users can change and that holds their files is no place for an
// installation for all users: the run says why and changes nothing. A portable copy may go
// there, the folder keeps its access, and nothing of the copy is loaded, started or left for
// the restart there: a file in use when it is removed stays where it is.
TEST_F(DemoInstaller, AFolderOfOtherUsersTakesOnlyAPortableCopyAndKeepsItsAccess) {
    TestSupport::WriteText(Dest / "notes.txt", "the user's");
    ASSERT_TRUE(TestSupport::LetEveryoneChange(Dest.Path()));

    TOutcome outcome = Install();
    EXPECT_EQ(outcome.ExitCode, kExitFailure);
    ASSERT_EQ(outcome.Boxes.size(), 1u);
    EXPECT_NE(outcome.Boxes[0].Text.find(u"Users who are not administrators can change the folder \"" + DestFolder() +
                                         u"\", and it holds files that are not the player's."),
              std::u16string::npos)
        << Utf8(outcome.Boxes[0].Text);
    EXPECT_NE(outcome.Boxes[0].Text.find(u"install a portable copy"), std::u16string::npos);
    EXPECT_EQ(FilesBelow(Dest.Path()), std::vector<std::u16string>{u"notes.txt"});
    EXPECT_EQ(InstallPathIn(KEY_WOW64_32KEY), u"(no entry)");

    outcome = Install(u"/PORTABLE");
    ASSERT_EQ(outcome.ExitCode, 0u);
    EXPECT_TRUE(Setup::Core::StandardUsersCanWrite(DestFolder()));
    EXPECT_EQ(TestSupport::ReadAll(Dest / "notes.txt"), TestSupport::Bytes("the user's"));

    const TTempDir logs;
    {
        const ORV::TScopedKernelHandle holder = HoldOpen(Dest / "Readme.txt");
        ASSERT_TRUE(holder.IsValid());
        outcome = Uninstall(u"/AUTO /SILENT /LOG=\"" + (logs / "uninstall.log").u16string() + u"\"");
    }
    EXPECT_TRUE(outcome.Boxes.empty()) << Utf8(outcome.Boxes.front().Text);
    EXPECT_EQ(outcome.ExitCode, 0u) << FileText(logs / "uninstall.log");
    EXPECT_TRUE(fs::exists(Dest / "Readme.txt"));
    EXPECT_LT(TestSupport::PendingDelete(TestSupport::PendingRenames(), DestFolder() + u"Readme.txt"), 0);
    EXPECT_FALSE(fs::exists(Dest / "System" / "qovi_menu32.log")) << "the copy's shell menu was loaded";
    EXPECT_FALSE(fs::exists(Dest / "Elevator.log")) << "the copy's Elevator.exe was started";
    EXPECT_TRUE(fs::exists(Dest / "notes.txt"));
}
