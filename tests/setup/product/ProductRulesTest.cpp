#include "ORV.Strings.h"
#include "Setup.Product.QOVI.Rules.h"

#include <gtest/gtest.h>

using namespace Setup::Product::QOVI;
using Setup::Core::TSetupDeleteList;

TEST(ProductRules, TheBackupArchiveIsNamedAfterTheVersionAndTheTime) {
    EXPECT_EQ(BackupArchiveName(u"5.10", {2026, 12, 10, 9, 5, 7}), u"z Before install 5.10 [2026.12.10 09-05-07].zip");
    EXPECT_EQ(BackupArchiveName(u"5.10", {2027, 1, 2, 23, 59, 59}), u"z Before install 5.10 [2027.01.02 23-59-59].zip");
}

TEST(ProductRules, AnUpdateKeepsTheUsersFoldersAndPluginsFrom360On) {
    const TSetupDeleteList all = {u"C:\\Q\\Plugins\\p.dll", u"C:\\Q\\icons\\i.ico", u"C:\\Q\\System\\Data\\d",
                                  u"C:\\Q\\System\\Encoders\\e", u"C:\\Q\\System\\other", u"C:\\Q\\Skins\\s",
                                  u"C:\\Q\\libwebp.dll", u"C:\\Q\\QOVI.exe"};
    TSetupDeleteList list = all;
    KeepUserFolders(list, u"C:\\Q\\", 3600);
    EXPECT_EQ(list, (TSetupDeleteList{u"C:\\Q\\System\\other", u"C:\\Q\\QOVI.exe"}));
    list = all;
    KeepUserFolders(list, u"C:\\Q\\", 3590);
    EXPECT_EQ(list, (TSetupDeleteList{u"C:\\Q\\Plugins\\p.dll", u"C:\\Q\\System\\other", u"C:\\Q\\QOVI.exe"}));
}

TEST(ProductRules, ObsoletePluginsByTheVersionThatDroppedThem) {
    EXPECT_EQ(ObsoletePluginFolders(3600).size(), 11u);
    EXPECT_EQ(ObsoletePluginFolders(4002).size(), 6u);
    EXPECT_EQ(ObsoletePluginFolders(4699).size(), 5u);
    EXPECT_EQ(ObsoletePluginFolders(5030).size(), 4u);
    EXPECT_EQ(ObsoletePluginFolders(5040), ObsoletePluginFolders(5030));
    EXPECT_EQ(kRetiredSkinFiles.size(), 2u);
}

TEST(ProductRules, ProfileFolders) {
    EXPECT_EQ(ProfilePath(u"C:\\Users\\a\\AppData\\Roaming\\", 5040, u"QOVI", u"D:\\Q\\"), u"C:\\Users\\a\\AppData\\Roaming\\QOVI\\");
    EXPECT_EQ(ProfilePath(u"C:\\Users\\a\\AppData\\Roaming\\", 3600, u"QOVI", u"D:\\Q\\"), u"C:\\Users\\a\\AppData\\Roaming\\QOVI3\\");
    // A folder read without its separator still gets one: "RoamingQOVI\" would be a folder of
    // anyone's choosing.
    EXPECT_EQ(ProfilePath(u"C:\\Users\\b\\AppData\\Roaming", 5040, u"QOVI", u"D:\\Q\\"), u"C:\\Users\\b\\AppData\\Roaming\\QOVI\\");
    EXPECT_EQ(ProfilePath(u"C:\\Users\\b\\AppData\\Roaming", 3600, u"QOVI", u"D:\\Q\\"), u"C:\\Users\\b\\AppData\\Roaming\\QOVI3\\");
    EXPECT_EQ(ProfilePath(u"", 5040, u"QOVI", u"D:\\Q\\"), u"D:\\Q\\Profile\\");
}

// Browsing to a folder installs into a product-named folder inside it, unless the folder is
// already named after the product in some letter case.
TEST(ProductRules, ABrowsedFolderGetsAProductFolderUnlessItIsOne) {
    const struct {
        const char16_t* Chosen;
        const char16_t* Product;
        const char16_t* Expected;
    } cases[] = {
        {u"D:\\Apps", u"QOVI", u"D:\\Apps\\QOVI\\"},
        {u"D:\\Apps\\", u"QOVI", u"D:\\Apps\\QOVI\\"},
        {u"D:\\Apps\\QOVI", u"QOVI", u"D:\\Apps\\QOVI\\"},
        {u"D:\\Apps\\qovi\\", u"QOVI", u"D:\\Apps\\qovi\\"},
        {u"D:\\QOVI\\Music", u"QOVI", u"D:\\QOVI\\Music\\QOVI\\"},      // only the last name counts
        {u"D:\\QOVI Player", u"QOVI", u"D:\\QOVI Player\\QOVI\\"},     // the whole name, not its start
        {u"D:\\MyQOVI", u"QOVI", u"D:\\MyQOVI\\QOVI\\"},
        {u"C:\\", u"QOVI", u"C:\\QOVI\\"},
        {u"\\\\server\\share", u"QOVI", u"\\\\server\\share\\QOVI\\"},
        {u"\\\\server\\QOVI", u"QOVI", u"\\\\server\\QOVI\\"},
        {u"E:\\\u041f\u041b\u0415\u0415\u0420", u"\u041f\u043b\u0435\u0435\u0440", u"E:\\\u041f\u041b\u0415\u0415\u0420\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowseDestination(c.Chosen, c.Product), c.Expected) << ORV::Utf16ToUtf8(c.Chosen);
}
