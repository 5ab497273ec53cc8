// The grant of the shared-memory session's handshake: the server, running
// under another account, asks for the right to duplicate handles into the
// client process; the client adds that account to its process's access
// list.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "sqlclient/win/shm_wire.h"

namespace {

void say(wchar_t *msg, int capacity, const wchar_t *format, ...) {
  if (!msg || capacity <= 0) return;
  va_list ap;
  va_start(ap, format);
  _vsnwprintf(msg, static_cast<size_t>(capacity - 1), format, ap);
  va_end(ap);
  msg[capacity - 1] = 0;
}

}  // namespace

HRESULT GetSid(const wchar_t *account, PSID *sid, wchar_t *msg, int capacity) {
  if (!account || !sid) {
    say(msg, capacity, L"GetSid: A required parameter is NULL.\n");
    return static_cast<HRESULT>(0x80070057);
  }
  DWORD sid_size = 32, domain_size = 32;
  *sid = malloc(sid_size);
  if (!*sid) {
    say(msg, capacity, L"GetSid: Could not allocate memory for SID buffer.\n");
    return static_cast<HRESULT>(0x8007000E);
  }
  wchar_t *domain = static_cast<wchar_t *>(malloc(domain_size * sizeof(wchar_t)));
  if (!domain) {
    free(*sid);
    *sid = nullptr;
    say(msg, capacity, L"GetSid: Could not allocate memory for domain name buffer.\n");
    return static_cast<HRESULT>(0x8007000E);
  }
  SID_NAME_USE use;
  HRESULT rc = 0;
  for (int tries = 0; tries < 8; tries++) {
    DWORD want_sid = sid_size, want_domain = domain_size;
    if (LookupAccountNameW(nullptr, account, *sid, &want_sid, domain, &want_domain, &use)) break;
    const DWORD err = GetLastError();
    if (err != ERROR_INSUFFICIENT_BUFFER) {
      say(msg, capacity, L"GetSid: LookupAccountNameW failed. GetLastError returned: %d\n", static_cast<int>(err));
      rc = static_cast<HRESULT>(0x80070000 | (err & 0xFFFF));
      break;
    }
    if (want_sid > sid_size) {
      void *n = realloc(*sid, want_sid);
      if (!n) {
        say(msg, capacity, L"GetSid: Could not allocate memory for SID buffer.\n");
        rc = static_cast<HRESULT>(0x8007000E);
        break;
      }
      *sid = n;
      sid_size = want_sid;
    }
    if (want_domain > domain_size) {
      wchar_t *n = static_cast<wchar_t *>(realloc(domain, want_domain * sizeof(wchar_t)));
      if (!n) {
        say(msg, capacity, L"GetSid: Could not allocate memory for  domain name buffer.\n");
        rc = static_cast<HRESULT>(0x8007000E);
        break;
      }
      domain = n;
      domain_size = want_domain;
    }
  }
  free(domain);
  if (rc == 0 && !IsValidSid(*sid)) {
    say(msg, capacity, L"GetSid: The SID for %ls is invalid.\n", account);
    rc = static_cast<HRESULT>(0x80070539);
  }
  if (rc != 0) {
    free(*sid);
    *sid = nullptr;
  }
  return rc;
}

int AddAccessRights(const wchar_t *account, DWORD mask, wchar_t *msg, int capacity) {
  PSID sid = nullptr;
  if (GetSid(account, &sid, msg, capacity) != 0) return 0;
  int ok = 0;
  unsigned char *old_sd = nullptr;
  ACL *acl = nullptr;
  HANDLE self = GetCurrentProcess();
  DWORD need = 0;
  GetKernelObjectSecurity(self, DACL_SECURITY_INFORMATION, nullptr, 0, &need);
  SECURITY_DESCRIPTOR sd;
  BOOL present = FALSE, defaulted = FALSE;
  ACL *old_acl = nullptr;
  ACL_SIZE_INFORMATION info = {};
  // Each step names itself in the message of its failure.
  const wchar_t *step = L"GetKernelObjectSecurity";
  if (!need || !(old_sd = static_cast<unsigned char *>(calloc(1, need))) ||
      !GetKernelObjectSecurity(self, DACL_SECURITY_INFORMATION, old_sd, need, &need))
    goto done;
  step = L"InitializeSecurityDescriptor";
  if (!InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION)) goto done;
  step = L"GetSecurityDescriptorDacl";
  if (!GetSecurityDescriptorDacl(old_sd, &present, &old_acl, &defaulted)) goto done;
  step = L"GetAclInformation";
  if (old_acl && !GetAclInformation(old_acl, &info, sizeof info, AclSizeInformation)) goto done;
  {
    const DWORD size = (old_acl ? info.AclBytesInUse : sizeof(ACL)) + GetLengthSid(sid) + 8 +
                       sizeof(ACCESS_ALLOWED_ACE);
    step = L"InitializeAcl";
    if (!(acl = static_cast<ACL *>(calloc(1, size))) || !InitializeAcl(acl, size, ACL_REVISION)) goto done;
    for (DWORD i = 0; old_acl && i < info.AceCount; i++) {
      void *ace = nullptr;
      step = L"GetAce";
      if (!GetAce(old_acl, i, &ace)) goto done;
      step = L"AddAce";
      if (!AddAce(acl, ACL_REVISION, MAXDWORD, ace, reinterpret_cast<ACE_HEADER *>(ace)->AceSize)) goto done;
    }
  }
  step = L"AddAccessAllowedAce";
  if (!AddAccessAllowedAce(acl, ACL_REVISION, mask, sid)) goto done;
  step = L"SetSecurityDescriptorDacl";
  if (!SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE)) goto done;
  step = L"SetKernelObjectSecurity";
  if (!SetKernelObjectSecurity(self, DACL_SECURITY_INFORMATION, &sd)) goto done;
  ok = 1;
done:
  if (!ok) say(msg, capacity, L"AddAccessRights: %ls: %d", step, static_cast<int>(GetLastError()));
  free(acl);
  free(old_sd);
  free(sid);
  return ok;
}
