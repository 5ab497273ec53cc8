// Resource and control numbers of the installer's dialogs.
#ifndef WINDOWS_INSTALLER_RESOURCE_H
#define WINDOWS_INSTALLER_RESOURCE_H

// Gives the dialogs, icons, banner bitmap and controls the numbers that resources and code refer
// to them by. A dialog and an icon can share one, as with 120, because Windows looks resources up
// by type and number together.
#define IDD_MAIN 120
#define IDD_ASK 121
#define IDD_DRIVE 122
#define IDD_DIRDRIVE 123
#define IDD_PASSWORD 124

#define IDI_APP 119
#define IDI_MAIN 120
#define IDI_PASSWORD 121
#define IDI_DRIVE 123
#define IDI_STEP 126
#define IDI_CURRENT 127
#define IDB_BANNER 130

#define IDC_STEPS 1002
#define IDC_STOP 1005
#define IDC_START 1006
#define IDC_PROGRESS 1008
#define IDC_ENTRY 1009
#define IDC_DRIVE_LIST 1025
#define IDC_FREE_LIST 1026
#define IDC_RADIO_DRIVE 1028
#define IDC_RADIO_DIR 1029
#define IDC_BROWSE 1030
#define IDC_DIR_FIELD 1031
#define IDC_DIR_DRIVES 1032
#define IDC_QUESTION 1036
#define IDC_BAND 1039
#define IDC_BANNER 1040

#endif
