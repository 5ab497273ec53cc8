// Resource numbers of vxsetup9: dialog 1001, its controls and the texts of
// the registration warning.
#ifndef WINDOWS_SETUP_RESOURCE_H
#define WINDOWS_SETUP_RESOURCE_H

#define IDD_SETUP 1001
#define IDC_DSN 400
#define IDC_DESCRIPTION 402
#define IDC_HOST 403
#define IDC_DATABASE 404
#define IDC_USERID 405
#define IDC_PASSWORD 406
#define IDC_SERVICE 407
#define IDC_CHARSET 408
#define IDC_OPTIONS 409
#define IDC_PRESERVE 410
#define IDC_FETCHSIZE 411
#define IDC_TIMEOUT 412
#define IDC_SCROLLABLE 413
#define IDC_SSL 414
#define IDS_REGISTER_CAPTION 500
#define IDS_REGISTER_TEXT 501

#endif
