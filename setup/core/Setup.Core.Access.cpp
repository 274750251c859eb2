#include "Setup.Core.Access.h"

#include "ORV.Strings.h"
#include "ORV.SysUtils.h"
#include "ORV.Utils.Strings.h"
#include "ORV.Win32.h"
#include "ORV.Win32.Handles.h"
#include "Setup.Core.Errors.h"

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <vector>

namespace Setup::Core {

using ORV::FromW;
using ORV::W;

namespace {

// Deleting or renaming the item itself, or taking its access over.
constexpr uint32_t kReplaceRights = DELETE | WRITE_DAC | WRITE_OWNER;
// Deleting or renaming what a folder holds, or taking the folder's access over.
constexpr uint32_t kReplaceChildRights = FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER;
// Whoever may write a link may make it lead elsewhere.
constexpr uint32_t kLinkRights = kFolderWriteRights | FILE_WRITE_ATTRIBUTES;

bool RunsOnWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

using TSidBytes = std::vector<uint8_t>;

TSidBytes CopyOfSid(PSID sid) {
    const auto* bytes = static_cast<const uint8_t*>(sid);
    return TSidBytes(bytes, bytes + GetLengthSid(sid));
}

TSidBytes WellKnownSid(WELL_KNOWN_SID_TYPE type) {
    TSidBytes sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) ORV::RaiseLastOSError();
    sid.resize(size);
    return sid;
}

TSidBytes SidFromString(const wchar_t* text) {
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(text, &sid)) ORV::RaiseLastOSError();
    const ORV::TScopedLocalMemory owned(sid);
    return CopyOfSid(sid);
}

TSidBytes ProcessUserSid() {
    ORV::TScopedKernelHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Receive())) ORV::RaiseLastOSError();
    DWORD size = 0;
    GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<uint8_t> buffer(size ? size : 1);
    if (!GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) ORV::RaiseLastOSError();
    return CopyOfSid(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid);
}

std::vector<TSidBytes> ListAdministrativeSids() {
    std::vector<TSidBytes> sids{WellKnownSid(WinLocalSystemSid), WellKnownSid(WinBuiltinAdministratorsSid),
                                SidFromString(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464")};
    // Wine's owner entry stands for the Unix account that runs it (see the unit's header).
    if (RunsOnWine()) sids.push_back(ProcessUserSid());
    return sids;
}

bool IsAdministrativeSid(PSID sid) {
    static const std::vector<TSidBytes> administrative = ListAdministrativeSids();
    if (!sid || !IsValidSid(sid)) return false;
    return std::any_of(administrative.begin(), administrative.end(),
                       [&](const TSidBytes& known) { return EqualSid(sid, const_cast<uint8_t*>(known.data())) != FALSE; });
}

} // namespace

bool GrantsStandardUsers(PSECURITY_DESCRIPTOR descriptor, uint32_t rights) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || !IsAdministrativeSid(owner)) return true;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || !dacl) return true;
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) return true;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;
        // A conditional entry may well apply: it counts as one that does.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        DWORD mask = allowed->Mask;
        MapGenericMask(&mask, &mapping);
        if ((mask & rights) && !IsAdministrativeSid(&allowed->SidStart)) return true;
    }
    return false;
}

namespace {

ORV::TScopedLocalMemory DescriptorFromSddl(const std::u16string& sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(W(sddl), SDDL_REVISION_1, &descriptor, nullptr))
        ORV::RaiseLastOSError(u"\r\n" + sddl);
    return ORV::TScopedLocalMemory(descriptor);
}

std::u16string WithoutTrailingBackslash(std::u16string path) {
    while (path.size() > 3 && path.back() == u'\\') path.pop_back();
    return path;
}

bool IsRoot(const std::u16string& path) {
    if (path.size() <= 3 && path.size() >= 2 && path[1] == u':') return true;
    if (!path.starts_with(u"\\\\")) return false;
    // "\\server\share" and what is above it.
    const std::u16string trimmed = WithoutTrailingBackslash(path);
    return std::count(trimmed.begin(), trimmed.end(), u'\\') <= 3;
}

// The folder that holds Path; empty for a root.
std::u16string ParentOf(const std::u16string& path) {
    const std::u16string item = WithoutTrailingBackslash(path);
    if (IsRoot(item)) return {};
    const std::u16string parent = ORV::ExtractFilePath(item);
    return parent.size() < item.size() ? parent : std::u16string();
}

// The name CreateFileW takes for Path: a root keeps its backslash, which names its folder.
std::u16string OpenName(const std::u16string& path) {
    std::u16string name = WithoutTrailingBackslash(path);
    if (name.size() == 2 && name[1] == u':') name += u'\\';
    return ORV::LongPathForm(name);
}

// Whether the name Path, opened as Handle, is a link. Wine opens a link of the Linux side as what
// it leads to, and only the name's attributes tell.
bool IsLink(const std::u16string& path, HANDLE handle) {
    const DWORD attributes = GetFileAttributesW(W(OpenName(path)));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

struct TItemSecurity {
    bool Exists = false;
    bool Link = false;
    ORV::TScopedLocalMemory Descriptor;  // none when it cannot be read
};

// The owner and DACL of Path itself (a link's own, unless Follow).
TItemSecurity ReadItemSecurity(const std::u16string& path, bool follow = false) {
    TItemSecurity item;
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const ORV::TScopedKernelHandle handle(CreateFileW(W(OpenName(path)), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                      OPEN_EXISTING, flags, nullptr));
    if (!handle.IsValid()) {
        const DWORD error = GetLastError();
        item.Exists = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME;
        return item;
    }
    item.Exists = true;
    item.Link = IsLink(path, handle.Get());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, nullptr, nullptr, &descriptor) == ERROR_SUCCESS)
        item.Descriptor = ORV::TScopedLocalMemory(descriptor);
    return item;
}

// Whether Item lets a standard user have one of Rights; what cannot be read is taken to.
bool Grants(const TItemSecurity& item, uint32_t rights) {
    return !item.Descriptor.IsValid() || GrantsStandardUsers(item.Descriptor.Get(), rights);
}

bool CanReplace(const std::u16string& path, bool includeSelf) {
    std::u16string item = WithoutTrailingBackslash(path);
    for (bool self = true; !item.empty(); self = false, item = ParentOf(item)) {
        const TItemSecurity security = ReadItemSecurity(item);
        if (!security.Exists) continue;
        const uint32_t extra = security.Link ? kLinkRights : 0;
        // A root cannot be renamed or deleted; what it holds can.
        if ((includeSelf || !self) && !IsRoot(item) && Grants(security, kReplaceRights | extra)) return true;
        if (!self && Grants(security, kReplaceChildRights | extra)) return true;
    }
    return false;
}

} // namespace

std::u16string AdministratorsWithReaderSddl(const std::u16string& userSid) {
    return u"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FR;;;" + userSid + u")";
}

std::u16string CurrentUserSid() {
    TSidBytes sid = ProcessUserSid();
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid.data(), &text)) ORV::RaiseLastOSError();
    const ORV::TScopedLocalMemory owned(text);
    return FromW(text);
}

bool GrantsStandardUsers(const std::u16string& sddl, uint32_t rights) {
    const ORV::TScopedLocalMemory descriptor = DescriptorFromSddl(sddl);
    return GrantsStandardUsers(descriptor.Get(), rights);
}

bool StandardUsersCanWrite(const std::u16string& folder) {
    const TItemSecurity item = ReadItemSecurity(folder);
    if (!item.Exists || Grants(item, kFolderWriteRights)) return true;
    // Through a link, what it leads to is written.
    return item.Link && Grants(ReadItemSecurity(folder, true), kFolderWriteRights);
}

bool StandardUsersCanReplace(const std::u16string& path) { return CanReplace(path, true); }

bool StandardUsersCanReplaceAbove(const std::u16string& path) { return CanReplace(path, false); }

bool StandardUsersCanRedirect(const std::u16string& path) {
    const std::u16string folder = ParentOf(path);
    return (!folder.empty() && StandardUsersCanWrite(folder)) || StandardUsersCanReplace(path);
}

std::u16string ReadAccess(const std::u16string& path) {
    const TItemSecurity item = ReadItemSecurity(path);
    if (!item.Descriptor.IsValid()) ORV::RaiseLastOSError(u"\r\n" + path);
    wchar_t* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(item.Descriptor.Get(), SDDL_REVISION_1,
                                                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                              &text, nullptr))
        ORV::RaiseLastOSError(u"\r\n" + path);
    const ORV::TScopedLocalMemory owned(text);
    return FromW(text);
}

void SetProtectedAccess(const std::u16string& path, const std::u16string& sddl) {
    const ORV::TScopedLocalMemory descriptor = DescriptorFromSddl(sddl);
    PSID owner = nullptr;
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    GetSecurityDescriptorOwner(descriptor.Get(), &owner, &defaulted);
    GetSecurityDescriptorDacl(descriptor.Get(), &present, &dacl, &defaulted);
    // Held without delete sharing: while the access changes, nobody renames it away and puts
    // something else under its name.
    const ORV::TScopedKernelHandle held(CreateFileW(W(OpenName(path)), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!held.IsValid()) ORV::RaiseLastOSError(u"\r\n" + path);
    if (IsLink(path, held.Get()))
        throw EInstallerGeneralError(ORV::Format(u"\"%s\" is a link to another place, not a folder of its own", {path}));
    SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
    if (owner) what |= OWNER_SECURITY_INFORMATION;
    std::u16string name = OpenName(path);
    const DWORD result =
        SetNamedSecurityInfoW(W(name.data()), SE_FILE_OBJECT, what, owner, nullptr, present ? dacl : nullptr, nullptr);
    if (result != ERROR_SUCCESS) ORV::RaiseOSError(result, u"\r\n" + path);
}

bool CreateFolderWithAccess(const std::u16string& folder, const std::u16string& sddl) {
    const std::u16string path = WithoutTrailingBackslash(folder);
    if (ORV::DirectoryExists(path)) return false;
    const std::u16string parent = ParentOf(path);
    if (!parent.empty() && !ORV::DirectoryExists(parent)) CreateFolderWithAccess(parent, sddl);
    const ORV::TScopedLocalMemory descriptor = DescriptorFromSddl(sddl);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.Get(), FALSE};
    // CreateDirectoryW stops at 248 characters, short of the usual limit.
    const std::u16string name = path.size() >= MAX_PATH - 12 ? ORV::ExtendedLengthForm(path) : path;
    if (CreateDirectoryW(W(name), &attributes)) return true;
    const DWORD error = GetLastError();
    // Someone else made it meanwhile: it is an existing folder, as anyone's.
    if (error == ERROR_ALREADY_EXISTS && ORV::DirectoryExists(path)) return false;
    ORV::RaiseOSError(error, u"\r\n" + folder);
}

} // namespace Setup::Core
