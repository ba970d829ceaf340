// SPDX-License-Identifier: MIT
#include "base/account_windows.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>

namespace quoxel {
namespace {

// What writing a file, its rights or its name takes.
constexpr ACCESS_MASK write_rights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                     DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

struct Account {
  std::unique_ptr<unsigned char[]> token_user;
  PSID sid = nullptr;
};

const Account& this_account() {
  static const Account account = [] {
    Account found;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return found;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size > 0) {
      found.token_user = std::make_unique<unsigned char[]>(size);
      if (GetTokenInformation(token, TokenUser, found.token_user.get(), size, &size)) {
        found.sid = reinterpret_cast<TOKEN_USER*>(found.token_user.get())->User.Sid;
      }
    }
    CloseHandle(token);
    return found;
  }();
  return account;
}

bool is_well_known(PSID sid, WELL_KNOWN_SID_TYPE type) { return IsWellKnownSid(sid, type) != FALSE; }

}  // namespace

bool owned_by_this_account(HANDLE file) {
  const PSID me = this_account().sid;
  if (!me) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool same = owner && EqualSid(owner, me);
  LocalFree(descriptor);
  return same;
}

bool only_owner_may_write(HANDLE file) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                      &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool only = dacl != nullptr && owner != nullptr;
  for (DWORD index = 0; only && index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (!GetAce(dacl, index, &entry)) {
      only = false;
      break;
    }
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;  // a denial or an audit grants nothing
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;         // for children, not for this file
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    if ((allowed->Mask & write_rights) == 0) continue;
    const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    only = EqualSid(sid, owner) || is_well_known(sid, WinLocalSystemSid) ||
           is_well_known(sid, WinBuiltinAdministratorsSid) || is_well_known(sid, WinCreatorOwnerSid) ||
           is_well_known(sid, WinCreatorOwnerRightsSid);
  }
  LocalFree(descriptor);
  return only;
}

PSECURITY_DESCRIPTOR owner_only_descriptor() {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Protected from inheritance: full control for the owner, the system and
  // the administrators, nothing for anyone else.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)",
                                                            SDDL_REVISION_1, &descriptor, nullptr)) {
    return nullptr;
  }
  return descriptor;
}

}  // namespace quoxel
