// The user's player profile under the elevated run, through the real controller and worker: a
// link planted in it before the run, or swapped in while the run works there (between the
// listing of a file and its open), is never followed by the backup, the update's copy or the
// wipe, and what it points to survives.

#include "ORV.Platform.h"
#include "ORV.Utils.Strings.h"
#include "Setup.Core.AppRepo.h"
#include "Setup.Core.Controller.h"
#include "Setup.Core.Resources.h"
#include "Setup.Core.SafeFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unzip.h>

#include <iowin32.h>
#include <shlobj.h>
#include <windows.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace Setup::Core;
using TestSupport::Bytes;
using TestSupport::ReadAll;
using TestSupport::TTempDir;
namespace fs = std::filesystem;

namespace {

fs::path AppData() { return fs::path(ShellFolderPath(CSIDL_APPDATA)); }

// The bytes of every entry of the ZIP archives in Folder.
std::vector<std::vector<uint8_t>> ArchivedBytes(const fs::path& folder) {
    std::vector<std::vector<uint8_t>> all;
    if (!fs::exists(folder)) return all;
    for (const auto& archive : fs::directory_iterator(folder)) {
        zlib_filefunc64_def files{};
        fill_win32_filefunc64W(&files);
        unzFile zip = unzOpen2_64(archive.path().c_str(), &files);
        if (!zip) continue;
        for (int result = unzGoToFirstFile(zip); result == UNZ_OK; result = unzGoToNextFile(zip)) {
            unz_file_info64 info{};
            unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
            std::vector<uint8_t> bytes(info.uncompressed_size);
            if (unzOpenCurrentFile(zip) == UNZ_OK) {
                unzReadCurrentFile(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
                unzCloseCurrentFile(zip);
            }
            all.push_back(bytes);
        }
        unzClose(zip);
    }
    return all;
}

// Every file below Folder with its bytes, links not entered.
std::map<std::string, std::vector<uint8_t>> FilesIn(const fs::path& folder) {
    std::map<std::string, std::vector<uint8_t>> files;
    if (!fs::is_directory(folder)) return files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const DWORD attributes = GetFileAttributesW(it->path().c_str());
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            it.disable_recursion_pending();
        else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            files[fs::relative(it->path(), folder).string()] = ReadAll(it->path());
    }
    return files;
}

class ProfileLinks : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override {
        TSafeFolder::SetBeforeOpen({});
        Clean();
    }
    // The profiles go by the Linux side's own removal, which never follows a link, even one
    // left dangling.
    static void Clean() {
        TSetupAppRepo::Unregister(u"QOVI");
        for (const char* name : {"QOVI", "QOVI3"})
            TestSupport::RunLinuxCommand("rm -rf '" + TestSupport::UnixPath(AppData() / name) + "'");
    }
};

} // namespace

TEST_F(ProfileLinks, ALinkInTheProfileIsFollowedNeitherIntoTheArchiveNorByTheCopyNorByTheWipe) {
    const struct {
        const char* What;
        int Installed;     // the version in the destination: 5600 is no update, 3600 one with a new profile
        const char* Link;  // planted before the run, relative to the application data
        int SwapAt;        // the open of the listed file "<old profile>\Sub\a.txt" before which Sub becomes a link
        bool Fails;
    } cases[] = {
        {"the profile a link before the run", 5600, "QOVI", 0, false},
        {"swapped before the backup reads it", 5600, nullptr, 1, false},
        {"swapped before the wipe deletes it", 5600, nullptr, 2, false},
        {"an old profile a link before the update", 3600, "QOVI3", 0, false},
        {"swapped before the update copies it", 3600, nullptr, 2, false},
        {"swapped before the update's wipe deletes it", 3600, nullptr, 3, false},
        {"the new profile a link before the update", 3600, "QOVI", 0, true},
    };
    const std::vector<uint8_t> secret = Bytes("not the user's to copy or delete");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TTempDir dest, victim;
        TestSupport::WriteText(victim / "a.txt", "not the user's to copy or delete");
        const bool update = c.Installed < 4000;
        TestSupport::WriteText(dest / (update ? "QOVI3.ini" : "QOVI.ini"),
                               "[System]\r\nVersion=" + std::to_string(c.Installed) + "\r\n");
        const fs::path oldProfile = AppData() / (update ? "QOVI3" : "QOVI");
        const fs::path newProfile = AppData() / "QOVI";
        if (c.Link) {
            if (AppData() / c.Link != oldProfile) TestSupport::WriteText(oldProfile / "Sub" / "a.txt", "the user's");
            ASSERT_TRUE(TestSupport::MakeFolderLink(AppData() / c.Link, victim.Path()));
        } else {
            TestSupport::WriteText(oldProfile / "QOVI.ini", "the user's settings");
            TestSupport::WriteText(oldProfile / "Sub" / "a.txt", "the user's");
        }
        int opens = 0;
        bool swapped = false;
        const std::u16string watched = (oldProfile / "Sub" / "a.txt").u16string();
        TSafeFolder::SetBeforeOpen([&](const std::u16string& path) {
            if (!ORV::Platform::SameTextLocale(path, watched) || ++opens != c.SwapAt) return;
            fs::rename(oldProfile / "Sub", oldProfile / "Sub.moved");
            swapped = TestSupport::MakeFolderLink(oldProfile / "Sub", victim.Path());
        });

        TSetup setup(u"/AUTO=\"" + dest.Folder() + u"\" /SILENT");
        ASSERT_EQ(setup.HasOption(Update), update);
        setup.Resources().InitializeLanguages();
        setup.StartWorker(true);
        TSafeFolder::SetBeforeOpen({});

        EXPECT_EQ(swapped, c.SwapAt != 0) << "the link came in at open " << c.SwapAt << " of " << opens;
        if (c.Fails) {
            EXPECT_EQ(setup.Errors().Text().rfind(u"Cannot copy", 0), 0u) << ORV::Utf16ToUtf8(setup.Errors().Text());
        } else {
            EXPECT_EQ(setup.Errors().Text(), u"");
        }
        // What the link points to is where it was, as it was, and nothing was added to it.
        EXPECT_EQ(FilesIn(victim.Path()), (std::map<std::string, std::vector<uint8_t>>{{"a.txt", secret}}));
        for (const std::vector<uint8_t>& bytes : ArchivedBytes(dest / "!Backup")) EXPECT_NE(bytes, secret);
        if (!c.Link || AppData() / c.Link != newProfile) {
            for (const auto& [name, bytes] : FilesIn(newProfile)) EXPECT_NE(bytes, secret) << name;
        }
        Clean();
    }
}
