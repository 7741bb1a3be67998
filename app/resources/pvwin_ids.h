// pvwin_ids.h: the numbers of the program's commands and controls, shared by the resource script, the
// program and its tests. The numbers themselves are fixed: menus, accelerators, card buttons and dialog
// templates all send or name them, so a number here is never changed, only given its one name.
// (Plain #defines: the resource compiler reads this file too.)
#ifndef PVWIN_IDS_H
#define PVWIN_IDS_H

// Commands of the contact window: its menu "PVUSER", its accelerators "PVACCEL" and the card's buttons.
#define IDM_PACK 80
#define IDM_REINDEX 81
#define IDM_DELETE 82
#define IDM_PURGE 83
#define IDM_PERSONAL 84
#define IDM_COPY 85
#define IDM_PUBLIC 86
#define IDM_PRIVATE 87
#define IDM_NETWORK 88
#define IDM_COPYPRIVATE 89
#define IDM_NEXT 96
#define IDM_PREVIOUS 97
#define IDM_EDIT 107
#define IDM_BROWSE 108
#define IDM_EXIT 109
#define IDM_ABOUT 110
#define IDM_DIALPHONE 120
#define IDM_NOTES 130
#define IDM_DIALAUX 140
#define IDM_DIALFAX 150
#define IDM_PICTURE 155
#define IDM_ADD 170
#define IDM_FIND 173
#define IDM_SCHEDULE 175
#define IDM_LISTPHONE 1010
#define IDM_LISTNAMEADDRESS 1020
#define IDM_LISTCOMPANYADDRESS 1030
#define IDM_ENVELOPE 1090

// "PICMENU": the picture window's commands.
#define IDM_LIVEVIDEO 800
#define IDM_QUITLIVE 810
#define IDM_SAVELIVE 820
#define IDM_CLOSEPICTURE 830
#define IDM_PASTEPICTURE 840
#define IDM_PAINTBRUSH 841

// The edit fields' arrow keys, sent to the edit dialog as commands (the contact window ignores 90 to 95);
// the dialog's hidden default button sends the next-field command for Enter as well.
#define ID_NEXTFIELD 90
#define ID_PREVFIELD 95

// "PERSETUPDLG": the local configuration.
#define IDC_ALARM 900
#define IDC_WAVES 901
#define IDC_COM1 902
#define IDC_COM2 903
#define IDC_COM3 904
#define IDC_COM4 905
#define IDC_PHONECARD 906

// "NETSETUPDLG", "PASSWORDDLG" and "PERMISDLG": the network configuration, the password, the permissions.
#define IDC_MULTIUSER 981
#define IDC_PRIVATEPATH 982
#define IDC_PUBLICPATH 983
#define IDC_PASSWORD 984
#define IDC_SETPASSWORD 985
#define IDC_ADDPERM 987
#define IDC_EDITPERM 988
#define IDC_DELPERM 989
#define IDC_PACKPERM 990
#define IDC_REINPERM 991
#define IDC_PERMISSIONS 992

// "USER_EDIT": the contact's number, then its fields from first name to fax, ten apart.
#define IDC_NUMBER 180
#define IDC_FIRSTNAME 190
#define IDC_LASTNAME 200
#define IDC_COMPANY 210
#define IDC_STREET 220
#define IDC_CITY 230
#define IDC_STATE 240
#define IDC_ZIP 250
#define IDC_PHONE 260
#define IDC_AUX 270
#define IDC_FAX 280
#define IDC_FIELDSTEP 10

// "SRCHDLG": the kinds of search (radio buttons), the two texts and their labels.
#define IDC_BYNAME 160
#define IDC_BYBUSINESS 161
#define IDC_BYPHONE 162
#define IDC_BYCITY 163
#define IDC_BYSTATE 164
#define IDC_BYZIP 165
#define IDC_FIRSTLABEL 166
#define IDC_LASTLABEL 167
#define IDC_LASTTEXT 177
#define IDC_FIRSTTEXT 178

// The browse window: its ten lines (first line and the nine after it) and its scroll bar.
#define IDC_BROWSELINE 900
#define IDC_BROWSESCROLL 915

// The scheduler window: its day list and buttons.
#define IDC_SCHEDLIST 500
#define IDC_SCHEDCLOSE 510
#define IDC_SCHEDDAY 520
#define IDC_SCHEDADD 530
#define IDC_SCHEDDELETE 540

// "CALENDLG": month and year stepping, and the 42 day buttons, six rows of seven from Sunday.
#define IDC_MONTHPREV 570
#define IDC_MONTHNEXT 580
#define IDC_YEARPREV 590
#define IDC_YEARNEXT 600
#define IDC_DAYFIRST 610
#define IDC_DAYLAST 651

// "ADDAPTDLG": an appointment's alarm switch, start and alarm times, description and contact.
#define IDC_APPTALARM 660
#define IDC_APPTTIME 670
#define IDC_APPTATIME 675
#define IDC_APPTDESCR 680
#define IDC_APPTFIRST 690
#define IDC_APPTLAST 695

// "DIALDLG" and "CCDLG": the dial dialog's prefixes, calling-card switch and dial string; the calling-card
// sequences.
#define IDC_LONGDISTANCE 2000
#define IDC_PHONECARDUSE 2010
#define IDC_DIALSTRING 2020
#define IDC_CARDSETUP 2031
#define IDC_EXTERNAL 2032
#define IDC_OUTSIDECODE 2035
#define IDC_CARDACCESS 2040
#define IDC_CARDCODE 2050

// "PRINTDLG" and "EXPRESSION": the report's output and query; the query's expression, fields and operators.
#define IDC_QUERY 1060
#define IDC_TOSCREEN 1070
#define IDC_TOPRINTER 1080
#define IDC_EXPRESSION 1110
#define IDC_FIELDS 1120
#define IDC_OPERATORS 1140

// The report preview's buttons.
#define IDC_PREVIEW_CLOSE 1150
#define IDC_PREVIEW_PREV 1151
#define IDC_PREVIEW_NEXT 1152
#define IDC_PREVIEW_ZOOMIN 1153
#define IDC_PREVIEW_ZOOMOUT 1154

#endif
