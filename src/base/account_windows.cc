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

// The SIDs this process counts as its own: its user, and the owner its new
// files get.
struct Account {
  // These two blocks own the bytes that sid and owner point into. Moving an Account hands over the
  // blocks without moving their bytes, so the pointers stay good.
  std::unique_ptr<unsigned char[]> token_user;
  std::unique_ptr<unsigned char[]> token_owner;
  PSID sid = nullptr;
  PSID owner = nullptr;
};

// Asks twice: the first call has no buffer and only tells the size, the second fills the block.
// Null when either gives nothing.
std::unique_ptr<unsigned char[]> token_information(HANDLE token, TOKEN_INFORMATION_CLASS which) {
  DWORD size = 0;
  GetTokenInformation(token, which, nullptr, 0, &size);
  if (size == 0) return nullptr;
  auto buffer = std::make_unique<unsigned char[]>(size);
  if (!GetTokenInformation(token, which, buffer.get(), size, &size)) return nullptr;
  return buffer;
}

// The token is read once for the life of the process. A failure is kept as well: sid stays null,
// and owned_by_this_account then answers false for every file.
const Account& this_account() {
  static const Account account = [] {
    Account found;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return found;
    found.token_user = token_information(token, TokenUser);
    found.token_owner = token_information(token, TokenOwner);
    if (found.token_user) found.sid = reinterpret_cast<TOKEN_USER*>(found.token_user.get())->User.Sid;
    if (found.token_owner) found.owner = reinterpret_cast<TOKEN_OWNER*>(found.token_owner.get())->Owner;
    CloseHandle(token);
    return found;
  }();
  return account;
}

bool is_well_known(PSID sid, WELL_KNOWN_SID_TYPE type) { return IsWellKnownSid(sid, type) != FALSE; }

}  // namespace

// Whatever cannot be found out, this account or the file's owner, counts as not owned.
bool owned_by_this_account(HANDLE file) {
  const Account& me = this_account();
  if (!me.sid) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // EqualSid may not be given a null SID, hence the tests before it. owner points into descriptor,
  // so the comparison has to come before LocalFree.
  const bool same = owner && (EqualSid(owner, me.sid) || (me.owner && EqualSid(owner, me.owner)));
  LocalFree(descriptor);
  return same;
}

std::string owner_name(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return "an account that cannot be told";
  }
  // Stays as the answer when the file has no owner or its SID cannot be written out.
  std::string name = "no account";
  LPWSTR text = nullptr;
  if (owner && ConvertSidToStringSidW(owner, &text)) {
    name = "account ";
    // A SID's text, such as S-1-5-18, is ASCII; the test keeps a wider character from being cut
    // down to some other byte.
    for (const wchar_t* at = text; *at; ++at) name += static_cast<char>(*at < 0x80 ? *at : L'?');
    LocalFree(text);
  }
  LocalFree(descriptor);
  return name;
}

bool only_owner_may_write(HANDLE file) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                      &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  // A null DACL gives everyone full access and so fails here. One with no entries grants nothing,
  // and with an owner it passes.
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
    // An entry that grants only reading may name any account.
    if ((allowed->Mask & write_rights) == 0) continue;
    // The SID begins in this field and runs on past the struct's end, so its address is what
    // counts, not its value.
    const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
    // The first writer outside this list makes only false, which ends the loop.
    only = EqualSid(sid, owner) || is_well_known(sid, WinLocalSystemSid) ||
           is_well_known(sid, WinBuiltinAdministratorsSid) || is_well_known(sid, WinCreatorOwnerSid) ||
           is_well_known(sid, WinCreatorOwnerRightsSid);
  }
  // The owner, the DACL and its entries all lie inside this one block, so it is freed last.
  LocalFree(descriptor);
  return only;
}

// The accounts named here are among those only_owner_may_write accepts, so a file made with this
// descriptor passes that check later.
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
