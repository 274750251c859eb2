// What every kind of run would do, planned without running anything: one table of (run,
// options, language, Windows) against the ordered action classes and product pages that the
// player's product information names for it.

#include "ORV.Strings.h"
#include "ORV.Utils.Strings.h"
#include "ORV.Win32.h"
#include "Setup.Core.Actions.h"
#include "Setup.Core.Languages.h"
#include "Setup.Product.QOVI.h"
#include "Setup.UI.Pages.h"
#include "TestSetupHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

using namespace Setup::Core;
using TestSupport::TTestSetupHost;

namespace {

using TNames = std::vector<const char16_t*>;

constexpr const char16_t* kClose = u"TSetupActionCloseApplications";
constexpr const char16_t* kPrepare = u"TSetupActionPrepare";
constexpr const char16_t* kAddons = u"TSetupActionAddonsInstall";
constexpr const char16_t* kExtract = u"TSetupActionExtract";
constexpr const char16_t* kConfig = u"TSetupActionConfig";
constexpr const char16_t* kIntegrate = u"TSetupActionIntegrate";
constexpr const char16_t* kShortcuts = u"TSetupActionShortcuts";
constexpr const char16_t* kShellCache = u"TSetupActionUpdateShellCache";
constexpr const char16_t* kUninstallIntegration = u"TSetupActionUninstallIntegration";
constexpr const char16_t* kUninstallFiles = u"TSetupActionUninstallFiles";

const TNames kInstallPages = {u"TSetupPageWelcome", u"TSetupPageLicense", u"TSetupPageSetup",
                              u"TSetupPageIntegration", u"TSetupPageReadyToInstall"};
const TNames kInstallPagesWithAddons = {u"TSetupPageWelcome",     u"TSetupPageLicense",
                                        u"TSetupPageSetup",       u"TSetupPageAddons",
                                        u"TSetupPageIntegration", u"TSetupPageReadyToInstall"};
const TNames kUninstallPages = {u"TSetupPageUninstallParams"};

struct TPlanCase {
    const char* Run;
    TSetupMode Mode;
    TSetupOptions Options;
    const char16_t* Language;  // the chosen language file of the setup package
    bool Windows10;            // Windows 10 or later, else Windows 7
    TNames Actions;
    TNames Pages;
};

const TPlanCase kPlans[] = {
    {"install", smInstall, {}, u"English.lng", true,
     {kClose, kPrepare, kExtract, kConfig, kIntegrate, kShortcuts, kShellCache}, kInstallPages},
    {"install in Russian", smInstall, {}, u"Russian.lng", true,
     {kClose, kPrepare, kAddons, kExtract, kConfig, kIntegrate, kShortcuts, kShellCache}, kInstallPagesWithAddons},
    {"update", smInstall, {Update}, u"English.lng", true, {kClose, kPrepare, kExtract, kConfig, kShellCache},
     kInstallPages},
    {"update in Russian without backup", smInstall, {Update, NoBackup}, u"Russian.lng", true,
     {kClose, kPrepare, kAddons, kExtract, kConfig, kShellCache}, kInstallPagesWithAddons},
    {"portable", smInstall, {Portable}, u"English.lng", true, {kClose, kPrepare, kExtract, kConfig, kShortcuts, kShellCache},
     kInstallPages},
    {"update of a portable installation", smInstall, {Update, Portable}, u"English.lng", true,
     {kClose, kPrepare, kExtract, kConfig, kShellCache}, kInstallPages},
    // Nobody is asked about add-ons in a run without questions.
    {"automatic in Russian", smInstall, {Auto}, u"Russian.lng", true,
     {kClose, kPrepare, kExtract, kConfig, kIntegrate, kShortcuts, kShellCache}, kInstallPages},
    {"silent in Russian", smInstall, {Silent}, u"Russian.lng", true,
     {kClose, kPrepare, kExtract, kConfig, kIntegrate, kShortcuts, kShellCache}, kInstallPages},
    {"automatic portable in Russian", smInstall, {Auto, Portable, RunPrograms}, u"Russian.lng", true,
     {kClose, kPrepare, kExtract, kConfig, kShortcuts, kShellCache}, kInstallPages},
    {"uninstall", smUninstall, {}, u"English.lng", true, {kClose, kUninstallIntegration, kUninstallFiles},
     kUninstallPages},
    {"uninstall in Russian", smUninstall, {}, u"Russian.lng", true, {kClose, kUninstallIntegration, kUninstallFiles},
     kUninstallPages},
    {"automatic uninstall", smUninstall, {Auto, Portable}, u"English.lng", true,
     {kClose, kUninstallIntegration, kUninstallFiles}, kUninstallPages},
    // Before Windows 10 the shell's cache of associations is left alone.
    {"install", smInstall, {}, u"English.lng", false, {kClose, kPrepare, kExtract, kConfig, kIntegrate, kShortcuts},
     kInstallPages},
    {"install in Russian", smInstall, {}, u"Russian.lng", false,
     {kClose, kPrepare, kAddons, kExtract, kConfig, kIntegrate, kShortcuts}, kInstallPagesWithAddons},
    {"update in Russian", smInstall, {Update}, u"Russian.lng", false, {kClose, kPrepare, kAddons, kExtract, kConfig},
     kInstallPagesWithAddons},
    {"portable", smInstall, {Portable}, u"English.lng", false, {kClose, kPrepare, kExtract, kConfig, kShortcuts},
     kInstallPages},
    {"automatic in Russian", smInstall, {Auto}, u"Russian.lng", false,
     {kClose, kPrepare, kExtract, kConfig, kIntegrate, kShortcuts}, kInstallPages},
    {"uninstall", smUninstall, {}, u"English.lng", false, {kClose, kUninstallIntegration, kUninstallFiles},
     kUninstallPages},
};

std::string Joined(const std::vector<std::u16string>& names) {
    std::string text;
    for (const std::u16string& name : names) text += (text.empty() ? "" : ", ") + ORV::Utf16ToUtf8(name);
    return text;
}

std::string Joined(const TNames& names) {
    return Joined(std::vector<std::u16string>(names.begin(), names.end()));
}

int32_t LanguageIndex(const TSetupResources& resources, const char16_t* name) {
    for (int32_t i = 0; i < resources.Languages().Count(); ++i)
        if (resources.Languages().Strings(i) == name) return i;
    return -1;
}

// Wine's setting of the Windows version that one program is told, made for a test and taken
// away again.
class TWineWindowsVersion {
public:
    TWineWindowsVersion(const std::u16string& program, const wchar_t* version)
        : FKey(L"Software\\Wine\\AppDefaults\\" + std::wstring(ORV::W(program))) {
        DWORD disposition = 0;
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, FKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, &disposition) !=
            ERROR_SUCCESS)
            return;
        FCreated = disposition == REG_CREATED_NEW_KEY;
        FSet = RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                              static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    ~TWineWindowsVersion() {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, FKey.c_str(), L"Version");
        if (FCreated) RegDeleteKeyW(HKEY_CURRENT_USER, FKey.c_str());
    }
    TWineWindowsVersion(const TWineWindowsVersion&) = delete;
    TWineWindowsVersion& operator=(const TWineWindowsVersion&) = delete;

    bool Set() const { return FSet; }

private:
    std::wstring FKey;
    bool FCreated = false, FSet = false;
};

// Set in the copy of this program that the test starts, which then checks the other rows only.
constexpr wchar_t kStartedAgain[] = L"QOVI_TEST_STARTED_AGAIN";

// Runs this test program once more with Arguments and kStartedAgain set; its exit code, and
// what it printed in Output.
DWORD RunThisProgramAgain(const std::u16string& arguments, std::string& output) {
    const TestSupport::TTempDir work;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const ORV::TScopedKernelHandle log(CreateFileW((work / "output.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                                   CREATE_ALWAYS, 0, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = log.Get();
    PROCESS_INFORMATION process{};
    const std::u16string program = ORV::Platform::ExecutableFileName();
    std::u16string command = u"\"" + program + u"\" " + arguments;
    SetEnvironmentVariableW(kStartedAgain, L"1");
    const BOOL started = CreateProcessW(ORV::W(program), ORV::W(command.data()), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    SetEnvironmentVariableW(kStartedAgain, nullptr);
    if (!started) return GetLastError();
    CloseHandle(process.hThread);
    DWORD exitCode = 1;
    if (WaitForSingleObject(process.hProcess, 300000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    const std::vector<uint8_t> printed = TestSupport::ReadAll(work / "output.txt");
    output.assign(printed.begin(), printed.end());
    return exitCode;
}

bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

} // namespace

// The rows of the Windows this program runs on are checked here; under Wine on Windows 10 the
// program is started once more, told by Wine that it runs on Windows 7, for the other rows.
TEST(ActionPlan, EveryKindOfRunHasItsActionsAndPagesInOrder) {
    const bool startedAgain = GetEnvironmentVariableW(kStartedAgain, nullptr, 0) != 0;
    const bool windows10 = ORV::WindowsVersion() >= 1000;
    if (startedAgain) {
        ASSERT_FALSE(windows10) << "Wine did not tell the program that it runs on Windows 7";
    }
    for (const TPlanCase& plan : kPlans) {
        if (plan.Windows10 != windows10) continue;
        SCOPED_TRACE(std::string(plan.Run) + " on Windows " + (windows10 ? "10" : "7"));
        TTestSetupHost host;
        host.ModeValue = plan.Mode;
        host.OptionsValue = plan.Options;
        host.Resources().InitializeLanguages([&] { return LanguageIndex(host.Resources(), plan.Language); });
        ASSERT_EQ(host.Resources().LanguageName(), LanguageNameOf(plan.Language));

        std::vector<std::u16string> actions, pages;
        host.ProductInfo().EnumActions([&](const TSetupActionClass& action) { actions.push_back(action.ClassName); });
        host.ProductInfo().EnumPages([&](const TSetupPageClass& page) { pages.push_back(page.ClassName); });
        EXPECT_EQ(Joined(actions), Joined(plan.Actions));
        EXPECT_EQ(Joined(pages), Joined(plan.Pages));
    }

    if (startedAgain || !windows10 || !UnderWine()) return;
    const TWineWindowsVersion windows7(ORV::ExtractFileName(ORV::Platform::ExecutableFileName()), L"win7");
    ASSERT_TRUE(windows7.Set());
    std::string output;
    EXPECT_EQ(RunThisProgramAgain(u"--gtest_color=no --gtest_filter=ActionPlan.*", output), 0u) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << "the plan did not run as Windows 7";
}
