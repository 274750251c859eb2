// The language dialog as a real window, filled with language files of the test's own: which item
// it preselects for the user's interface language, and what it answers when it is closed in
// other ways than with OK.

#include "ORV.FileFormats.INI.h"
#include "ORV.Platform.h"
#include "ORV.Strings.h"
#include "ORV.UI.LanguageDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace ORV::UI;

namespace {

// A language file's display name and language identifier.
struct TLanguage {
    std::u16string Name;
    int32_t LangId;
};

// The dialog over Languages, each tagged with its place in the vector.
class TListedLanguageDialog : public TORVCustomLanguageDialog {
public:
    explicit TListedLanguageDialog(std::vector<TLanguage> languages) : FLanguages(std::move(languages)) { Populate(); }

protected:
    void EnumLanguages(const TLanguageProc& proc) override {
        for (size_t i = 0; i < FLanguages.size(); ++i) {
            ORV::TORVIniFile file;
            file.LoadFromText(u"[File]\r\nName=" + FLanguages[i].Name + u"\r\nLangId=" + ORV::IntToStr(FLanguages[i].LangId) +
                              u"\r\n");
            proc(file, static_cast<int32_t>(i));
        }
    }

private:
    std::vector<TLanguage> FLanguages;
};

// Two languages that are neither the user's interface language nor English.
std::pair<int32_t, int32_t> TwoOtherLanguages() {
    std::vector<int32_t> others;
    for (const int32_t id : {1031, 1036, 1043, 1040})
        if (id != ORV::Platform::UserDefaultUILanguage()) others.push_back(id);
    return {others[0], others[1]};
}

} // namespace

// The user's own language wins over the order of the list; without it (and without English)
// the first item by name is taken, not the first file; two files of the user's language give
// the one whose name sorts first; an empty list selects nothing.
TEST(LanguageDialog, PreselectsTheUsersLanguageElseTheFirstItemByName) {
    const int32_t user = ORV::Platform::UserDefaultUILanguage();
    const auto [first, second] = TwoOtherLanguages();
    const struct {
        const char* Described;
        std::vector<TLanguage> Languages;
        int32_t Tag;
    } cases[] = {
        {"the user's language, sorted last", {{u"Deutsch", first}, {u"Zulu", user}, {u"Fran\u00E7ais", second}}, 1},
        {"neither the user's language nor English", {{u"Zulu", second}, {u"deutsch", first}}, 1},
        {"two files of the user's language", {{u"Zweite", user}, {u"Erste", user}}, 1},
        {"no languages", {}, -1},
    };
    for (const auto& c : cases) {
        TListedLanguageDialog dialog(c.Languages);
        EXPECT_EQ(dialog.SelectedTag(), c.Tag) << c.Described;
    }
}

// A user whose interface language has no file gets English, wherever it stands in the list.
// Wine takes the interface language from the locale it starts in: the ctest entry
// UIBaseTestInRussian runs this in ru_RU.UTF-8.
TEST(LanguageDialog, FallsBackToEnglishWhenTheUsersLanguageHasNoFile) {
    if (ORV::Platform::UserDefaultUILanguage() == 1033) GTEST_SKIP() << "the interface language is English itself";
    const auto [first, second] = TwoOtherLanguages();
    TListedLanguageDialog dialog({{u"Zulu", second}, {u"English", 1033}, {u"Deutsch", first}});
    ASSERT_EQ(dialog.LanguageBox().ItemText(0), u"Deutsch");
    EXPECT_EQ(dialog.SelectedTag(), 1);
}

namespace {

void CALLBACK PressEscape(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    PostMessageW(GetFocus() ? GetFocus() : window, WM_KEYDOWN, VK_ESCAPE, 0);
}

void CALLBACK PressAltF4(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    PostMessageW(window, WM_SYSKEYDOWN, VK_F4, LPARAM(1) << 29);
}

void CALLBACK CloseFromOutside(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    PostMessageW(window, WM_CLOSE, 0, 0);
}

} // namespace

// Escape, Alt+F4 or a close from outside end the dialog as OK does: the language selected at
// that moment is the choice, not the preselected one and not none.
TEST(LanguageDialog, ClosingWithoutOkKeepsTheSelection) {
    const auto [first, second] = TwoOtherLanguages();
    const std::pair<const char*, TIMERPROC> ways[] = {
        {"Escape", &PressEscape}, {"Alt+F4", &PressAltF4}, {"WM_CLOSE", &CloseFromOutside}};
    for (const auto& [way, close] : ways) {
        TListedLanguageDialog dialog({{u"English", 1033}, {u"Deutsch", first}, {u"Fran\u00E7ais", second}});
        ASSERT_EQ(dialog.LanguageBox().ItemText(2), u"Fran\u00E7ais");
        dialog.LanguageBox().SetItemIndex(2);
        SetTimer(dialog.Handle(), 1, 100, close);
        dialog.ShowModal();
        EXPECT_EQ(dialog.Handle(), nullptr) << way;
        EXPECT_EQ(dialog.SelectedTag(), 2) << way;
    }
}
