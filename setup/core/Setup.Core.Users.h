// The user that the run works for, and the user profiles of the machine.
#pragma once

#ifndef _WIN32
#error "Setup.Core.Users.h is for the Windows build only"
#endif

#include <functional>
#include <string>

namespace Setup::Core {

class TSetupUsers {
public:
    // UserName is the last component of the profile folder ("alice"); AppDataFolder the user's
    // roaming application-data folder.
    using TUserProc = std::function<void(const std::u16string& userName, const std::u16string& appDataFolder)>;

    TSetupUsers() = delete;

    // The user this process runs as: the last component of its profile folder and its roaming
    // application-data folder with a trailing backslash, both from the shell for this process
    // (the temporary folder where the shell cannot name one). Elevated, the process runs as the
    // account that gave the consent: the desktop's user when he is an administrator, else the
    // administrator whose credentials he entered.
    static void Current(std::u16string& userName, std::u16string& appDataFolder);

    // Calls Proc for the current user (with its application-data folder ending in a backslash),
    // then for every profile in the machine's profile list whose folder exists, with the
    // "AppData" shell folder of that user (as stored, without expansion other than
    // %USERPROFILE%, so normally without a trailing backslash) or, when that user's settings
    // are not loaded, of the default user. The current user is normally reported twice.
    // Skipped: the system's ".bak" copies of profiles, profiles whose folder is gone or cannot
    // be named, and profiles without an application-data folder. Raises only what Proc raises.
    // Those folders come from hives that their users write: nothing elevated may take them as
    // its own folders to change.
    static void Populate(const TUserProc& proc);
};

} // namespace Setup::Core
