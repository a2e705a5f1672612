/*
 * resource.h - the names of the saver's resources and dialog controls,
 * shared by the resource script and the code.
 *
 * Only #define lines of plain numbers: the resource script reads this file
 * too. A control's name says which dialog it belongs to, so that one number
 * used in two dialogs never stands for two things under one name.
 */
#ifndef RESOURCE_H
#define RESOURCE_H

/* The saver window's class icon. */
#define IDI_SAVER 100

/* The photographs: bitmaps from IDB_FIRSTPHOTO on, without a gap. */
#define IDB_FIRSTPHOTO 301
#define IDB_SECONDPHOTO 302

/* The string table. */
#define IDS_PROTECTEDKEY 1000
#define IDS_INIFILENAME 1001
#define IDS_SHAREDSECTION 1002
#define IDS_PASSWORDKEY 1003
#define IDS_MISMATCHTEXT 1004
#define IDS_CHANGECAPTION 1005
#define IDS_BADOLDTEXT 1006
#define IDS_SAVERSECTION 1007
#define IDS_NOHELPTEXT 1008
#define IDS_HELPFILENAME 1009

/* The dialogs. */
#define IDD_CHANGEPASSWORD 2000
#define IDD_GETPASSWORD 2001
#define IDD_INVALIDPASSWORD 2002
#define IDD_CONFIGURE 2003

/* Texts no code refers to. */
#define IDC_STATIC (-1)

/* The change-password dialog. */
#define IDC_OLDLABEL 100
#define IDC_NEWLABEL 101
#define IDC_RETYPELABEL 102
#define IDC_OLDPASSWORD 104
#define IDC_NEWPASSWORD 105
#define IDC_RETYPEPASSWORD 106
#define IDC_PASSWORDHELP 109

/* The wake prompt and the incorrect-password notice. */
#define IDC_PROMPTLABEL 103
#define IDC_PROMPTPASSWORD 107
#define IDC_WARNINGICON 108

/* The configuration dialog. */
#define IDC_DELAY 101
#define IDC_PROTECTED 108
#define IDC_SETPASSWORD 109

#endif
