// Control ids of the login dialog EDRIVERCONNECT (the resource script and
// the window procedure share them).
#pragma once
#define IDC_UID 100
#define IDC_PWD 101
#define IDC_DSN 102
#define IDC_HOST 103
#define IDC_DATABASE 104
#define IDC_DESC 105
#define IDC_SERVICE 107
#define IDC_CHARSET 108
#define IDC_OPTIONS 109
