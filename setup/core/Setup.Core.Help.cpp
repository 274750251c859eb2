#include "Setup.Core.Help.h"

#include "ORV.Strings.h"
#include "Setup.Core.ExitCodes.h"

#include <span>

namespace Setup::Core {

namespace {

struct TSwitchHelp {
    const char16_t* Switch;
    const char16_t* Meaning;
};

// Only what the program reads: SKIPUAC is its own, set on the elevated restart, and no one's
// business. The lines are short: a message box wraps long ones, and then the list no longer
// reads as one switch a line.
constexpr TSwitchHelp kInstallerSwitches[] = {
    {u"/AUTO[=FOLDER]", u"install to FOLDER, ask nothing"},
    {u"/SILENT", u"with /AUTO: no window, errors in a box"},
    {u"/UPDATE", u"with /AUTO: update the installation only"},
    {u"/PORTABLE", u"with /AUTO: a portable installation"},
    {u"/NOBACKUP", u"with /AUTO: no backup of the old one"},
    {u"/RUN", u"with /AUTO: start the player after an update"},
    {u"/SUPPRESSMSGBOXES", u"with /AUTO: no box at all"},
    {u"/LOG=FILE", u"write a log of the run to FILE"},
    {u"/? or /HELP", u"show this help and do nothing else"},
};

constexpr TSwitchHelp kUninstallerSwitches[] = {
    {u"/AUTO", u"remove the player without questions"},
    {u"/SILENT", u"with /AUTO: no window, errors in a box"},
    {u"/SUPPRESSMSGBOXES", u"with /AUTO: no box at all"},
    {u"/LOG=FILE", u"write a log of the run to FILE"},
    {u"/PATH=FOLDER", u"the installation to remove"},
    {u"/? or /HELP", u"show this help and do nothing else"},
};

} // namespace

std::u16string HelpText(std::u16string_view programName, bool uninstaller) {
    std::u16string text(programName);
    text += uninstaller ? u" [switches]\nWithout /AUTO it asks what to remove first."
                        : u" [switches]\nWithout /AUTO the wizard asks for everything.";
    text += u"\nSwitch names may be written in any case.\n\n";
    for (const TSwitchHelp& item : uninstaller ? std::span<const TSwitchHelp>(kUninstallerSwitches)
                                               : std::span<const TSwitchHelp>(kInstallerSwitches))
        text.append(item.Switch).append(u" \u2013 ").append(item.Meaning).push_back(u'\n');
    text += ORV::Format(u"\nExit codes:\n%d success, %d success but restart needed,\n%d cancelled, "
                        u"%d another setup is running,\n%d disk full, %d any other failure.\n\n",
                        {ecSuccess, ecRestartNeeded, ecCancelled, ecAlreadyRunning, ecDiskFull, ecFailure});
    text += u"Packagers and administrators: see README.md\nof the setup, the section\n"
            u"\"For packagers and administrators\".";
    return text;
}

} // namespace Setup::Core
