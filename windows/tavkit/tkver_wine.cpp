// A library for tk_CheckDll's tests whose DllGetVersion answers the
// version that the environment variable TK_TEST_DLLVER names ("6.0").
#include <windows.h>
#include <shlwapi.h>

#include <cstdio>

extern "C" __declspec(dllexport) HRESULT WINAPI DllGetVersion(DLLVERSIONINFO *info) {
  if (info == nullptr || info->cbSize != sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
  char text[32] = "";
  GetEnvironmentVariableA("TK_TEST_DLLVER", text, sizeof text);
  unsigned major = 0, minor = 0;
  if (std::sscanf(text, "%u.%u", &major, &minor) != 2) return E_FAIL;
  info->dwMajorVersion = major;
  info->dwMinorVersion = minor;
  return S_OK;
}
