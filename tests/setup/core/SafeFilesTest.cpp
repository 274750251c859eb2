// Work in a folder that its user can change while the elevated run is in it, on real folders
// and real links: a folder swapped for a link between the listing and the open is never read,
// written, renamed or deleted through, and a root that is a link or lies behind one is refused.

#include "ORV.Platform.h"
#include "ORV.Utils.Strings.h"
#include "Setup.Core.SafeFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

using namespace Setup::Core;
using TestSupport::Bytes;
using TestSupport::ReadAll;
using TestSupport::TTempDir;
namespace fs = std::filesystem;

namespace {

bool IsLink(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Every file below Folder with its bytes, links not entered.
std::map<std::string, std::vector<uint8_t>> FilesIn(const fs::path& folder) {
    std::map<std::string, std::vector<uint8_t>> files;
    if (!fs::is_directory(folder)) return files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        if (IsLink(it->path()))
            it.disable_recursion_pending();
        else if (!fs::is_directory(it->path()))
            files[fs::relative(it->path(), folder).string()] = ReadAll(it->path());
    }
    return files;
}

} // namespace

TEST(SafeFolder, AFolderSwappedForALinkBeforeTheOpenIsNeitherReadNorWrittenNorDeletedThrough) {
    const struct {
        const char* What;
        const char* Opened;  // below the root: the open before which "Sub" becomes a link
        std::function<void(TSafeFolder& root, const std::u16string& sub)> Run;
    } cases[] = {
        {"read", "Sub\\a.txt",
         [](TSafeFolder& root, const std::u16string& sub) { EXPECT_EQ(root.OpenRead(sub + u"a.txt"), nullptr); }},
        {"deleted", "Sub\\a.txt",
         [](TSafeFolder& root, const std::u16string& sub) { EXPECT_FALSE(root.Delete(sub + u"a.txt")); }},
        {"renamed", "Sub\\a.txt",
         [](TSafeFolder& root, const std::u16string& sub) { EXPECT_FALSE(root.Rename(sub + u"a.txt", sub + u"b.txt")); }},
        {"written", "Sub",
         [](TSafeFolder& root, const std::u16string& sub) {
             ORV::TMemoryStream text = TestSupport::MemoryStreamOf("written through");
             EXPECT_NE(TestSupport::MessageOf([&] { root.WriteFile(sub + u"new.txt", text, nullptr); }), u"(nothing raised)");
         }},
        {"removed when empty", "Sub\\Empty",
         [](TSafeFolder& root, const std::u16string& sub) { EXPECT_FALSE(root.RemoveFolderIfEmpty(sub + u"Empty\\")); }},
        {"emptied with the root", "Sub",
         [](TSafeFolder& root, const std::u16string&) { root.RemoveAll(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TTempDir temp;
        TestSupport::WriteText(temp / "root" / "Sub" / "a.txt", "the user's");
        fs::create_directories(temp / "root" / "Sub" / "Empty");
        TestSupport::WriteText(temp / "victim" / "a.txt", "not the user's");
        fs::create_directories(temp / "victim" / "Empty");
        const std::u16string opened = temp.File("root") + u"\\" + ORV::Utf8ToUtf16(c.Opened);
        bool swapped = false;
        TSafeFolder::SetBeforeOpen([&](const std::u16string& path) {
            if (swapped || !ORV::Platform::SameTextLocale(path, opened)) return;
            fs::rename(temp / "root" / "Sub", temp / "root" / "Sub.moved");
            swapped = TestSupport::MakeFolderLink(temp / "root" / "Sub", temp / "victim");
        });
        TSafeFolder root(temp.File("root"));
        ASSERT_TRUE(root.IsValid());
        c.Run(root, temp.File("root") + u"\\Sub\\");
        TSafeFolder::SetBeforeOpen({});

        EXPECT_TRUE(swapped);
        EXPECT_EQ(FilesIn(temp / "victim"), (std::map<std::string, std::vector<uint8_t>>{{"a.txt", Bytes("not the user's")}}));
        EXPECT_TRUE(fs::is_directory(temp / "victim" / "Empty"));
        TestSupport::RemoveFolderLink(temp / "root" / "Sub");
    }
}

TEST(SafeFolder, WhatItDoesInARealFolderGoesThroughAndALinkThereStays) {
    const TTempDir temp;
    TestSupport::WriteText(temp / "root" / "a.txt", "a");
    TestSupport::WriteText(temp / "root" / "Deep" / "er" / "b.txt", "b");
    TestSupport::WriteText(temp / "victim" / "c.txt", "c");
    ASSERT_TRUE(TestSupport::MakeFolderLink(temp / "root" / "Linked", temp / "victim"));
    SetFileAttributesW((temp / "root" / "a.txt").c_str(), FILE_ATTRIBUTE_READONLY);

    {
        const std::unique_ptr<TSafeFolder> copy = TSafeFolder::Create(temp.File("copy") + u"\\x\\y");
        ASSERT_TRUE(copy->IsValid());
        const TSafeFolder root(temp.File("root"));
        CopyTree(root, *copy);
        EXPECT_EQ(FilesIn(temp / "copy" / "x" / "y"), (std::map<std::string, std::vector<uint8_t>>{
                                                           {"Deep\\er\\b.txt", Bytes("b")}, {"a.txt", Bytes("a")}}));
        EXPECT_TRUE(copy->Rename(copy->Path() + u"a.txt", copy->Path() + u"renamed.txt"));
        EXPECT_TRUE(fs::exists(temp / "copy" / "x" / "y" / "renamed.txt"));
        SetFileAttributesW((temp / "copy" / "x" / "y" / "renamed.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    TSafeFolder root(temp.File("root"));
    root.RemoveAll();
    EXPECT_FALSE(root.IsValid());
    // Only the link keeps the root: Windows would remove it; Wine cannot remove a link of the
    // Linux side on its own.
    EXPECT_FALSE(fs::exists(temp / "root" / "a.txt"));
    EXPECT_FALSE(fs::exists(temp / "root" / "Deep"));
    EXPECT_EQ(ReadAll(temp / "victim" / "c.txt"), Bytes("c"));
    TestSupport::RemoveFolderLink(temp / "root" / "Linked");
}

TEST(SafeFolder, ARootThatIsALinkLiesBehindOneOrOnTheNetworkIsRefused) {
    const TTempDir temp;
    TestSupport::WriteText(temp / "victim" / "Profile" / "a.txt", "not the user's");
    ASSERT_TRUE(TestSupport::MakeFolderLink(temp / "link", temp / "victim"));
    EXPECT_TRUE(TSafeFolder(temp.File("victim") + u"\\Profile").IsValid());
    EXPECT_FALSE(TSafeFolder(temp.File("link")).IsValid());
    EXPECT_FALSE(TSafeFolder(temp.File("link") + u"\\Profile\\").IsValid());
    EXPECT_FALSE(TSafeFolder(temp.File("missing")).IsValid());
    EXPECT_NE(TestSupport::MessageOf([&] { TSafeFolder::Create(temp.File("link") + u"\\New\\"); }), u"(nothing raised)");
    EXPECT_FALSE(fs::exists(temp / "victim" / "New"));
    TestSupport::RemoveFolderLink(temp / "link");

    for (const char16_t* path : {u"\\\\server\\share\\AppData\\", u"\\\\?\\UNC\\server\\share\\AppData\\", u"//server/share/"})
        EXPECT_TRUE(IsNetworkPath(path)) << ORV::Utf16ToUtf8(path);
    for (const std::u16string& path : {temp.Folder(), u"\\\\?\\" + temp.Folder(), std::u16string(u"C:\\")})
        EXPECT_FALSE(IsNetworkPath(path)) << ORV::Utf16ToUtf8(path);
}
