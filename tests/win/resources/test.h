// Identifiers shared by the test resources and the tests.
#ifndef TEST_RESOURCES_H
#define TEST_RESOURCES_H
#define IDC_NAME 101
#define IDC_SECRET 102
#define IDC_FILES 103
#define IDC_COM1 110
#define IDC_COM2 (IDC_COM1 + 1)
#define IDC_COM3 (IDC_COM1 + 2)
#define IDC_MULTI 120
#define IDC_PICTURE 130
#define IDC_SCROLL 140
#define IDM_ADD 170
#define IDM_EXIT 100
#endif
