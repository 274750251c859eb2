// What the program shows when it is asked for help (/? or /HELP): its switches, one line each,
// its exit codes, and where packagers and administrators read more. The help is for people
// who run the program by hand, so it comes before anything else the program would do.
#pragma once

#ifndef _WIN32
#error "Setup.Core.Help.h is for the Windows build only"
#endif

#include <string>
#include <string_view>

namespace Setup::Core {

// The help of the program whose file name is ProgramName ("QOVISetup.exe"): the installer's
// switches, or the uninstaller's when Uninstaller is set. Lines are separated by LF, as a
// message box takes them.
std::u16string HelpText(std::u16string_view programName, bool uninstaller);

} // namespace Setup::Core
