// pvwin.h: what the modules of PVWIN share: the application-wide handles and flags, the configuration
// globals, the contact table's globals, and the routines one module calls in another.
#pragma once

#include "contact_files.h"
#include "resources/pvwin_ids.h"
#include "win/gdi.h"
#include "xbase/xbase.h"

#include <cstdint>

// ---- u4main: start-up and the window set, the contact window

extern HINSTANCE hInst;
extern HWND hMainWindow;
extern HWND hPVWindow;
extern HWND hSchedWindow;
extern HWND hPICWindow;
extern HACCEL hAccel;
extern HINSTANCE BwccLibrary;
extern CODE4 c4base;
extern int16_t VIDCAP;
extern int16_t PicWindowOpen;
extern int16_t SchedWindowOpen;

int WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance, const char* cmdline, int show);
void CommandLineSeek(const char* cmdline);
int InitApplication(HINSTANCE hInstance);
int InitInstance(HINSTANCE hInstance, int show);
// One of the program's top-level windows (the contact, scheduler and picture windows): its class (light-grey
// background, arrow cursor), caption, menu (or none), and place from the parent's client origin.
struct TopWindow {
    const char* class_name;
    WNDPROC procedure;
    const char* icon;
    const char* caption;
    const char* menu;
    int x, y, width, height;
};
// Registers the class (again at each opening: the attempt that finds it there fails and is ignored),
// creates the window owned by hParent, stores it in `handle` and shows and paints it at once; 1, or 0 when
// it could not be made (then nothing is shown and `handle` is unchanged).
int OpenTopWindow(const TopWindow& w, HWND hParent, HINSTANCE hInstance, HWND& handle);
int InitPVWindow(HWND hParent, HINSTANCE hInstance);
int InitSCHEDWindow(HWND hParent, HINSTANCE hInstance);
LRESULT CALLBACK MAINWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PVWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
int AboutBox(HWND hwnd);
BOOL CALLBACK ABOUTDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EDITSUBCLASS(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
extern WNDPROC lpfnOldEdit;
void HourglassOn();
void HourglassOff();

// ---- u4main: configuration files and dialogs

extern int16_t NETWORKABLE;
extern char publicpath[256];
extern char privatepath[256];
extern char admpassword[256];
extern int16_t ADDPERM, EDITPERM, DELPERM, PACKPERM, REINPERM;
extern char ConfigAlarm[256];
extern char ConfigComPt[256];
extern char creditaccess[256];
extern char creditcode[256];

void ReadNetConfig();
void ReadConfigLocal();
int ConfigSystem(HWND hwnd);
int ConfigNetwork(HWND hwnd);
int WritePerm(HWND hwnd);
int CheckAdmPassword(HWND hwnd);
int SetAdmPassword(HWND hwnd);

// ---- u4user1: the contact table, its indexes, search and navigation, the card

extern DATA4* customer;
// The contact table's fields and production tags, as the table is made.
extern const FIELD4INFO customer_fields[];
extern const TAG4INFO customer_tags[];
extern TAG4* custtag;
extern INDEX4* cindex;
extern int16_t PUBDATABASE;
extern uint8_t SearchType;
extern char ContactName[256];

int userinit(const char* path);
int PublicDatabase();
int PrivateDatabase();
void SelectTag(const char* name);
int iffile(const char* path);
void FileCreateNotice(HWND hwnd);
void usercleanup();
int SeekClient(const char* key);
int SeekClient2(const char* last, const char* first);
int NEStrCmp(const char* a, const char* b);
void nextcust();
void prevcust();
void user_mwpaint();
// The current contact's field as the engine gives it (blank-padded to its width); "" without a table.
const char* contact_field(const char* name);

// ---- u4user1 (u4append, u4edit, u4search, u4delete): numbers, editing, the search dialog, deletion

int user_cust_append(); // 0, or -1 when the number file failed (its message shown, nothing appended)
extern WNDPROC lpfnEditSub;
extern int currenteditcontrol;
BOOL CALLBACK EDITDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
void PrepareEditDlg(HWND dlg);
void SaveEditDlg(HWND dlg);
int LockCustRec(); // 1 the record may be edited, 0 another station holds it (its message shown)
int UnlockCust();
BOOL CALLBACK FNAMEDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
void FillSearchFields(HWND dlg, int type);
void CustomerDelete();
void CustomerPack();
void CustomerReindex();

// ---- u4user1 (u4copy): a contact to the clipboard, a public contact copied to the private table

void CopyClientToClip(HWND hwnd);
void CopyToPrivate();
// Copies src_dir + src_name to dest_dir + dest_name, replacing it: 0 (also when there is no such source
// file), or -1 (a full drive told in a message).
int CopyFile(const char* src_dir, const char* src_name, const char* dest_dir, const char* dest_name);

// ---- dbfbrow: the browse window

extern HWND hDBFBrowseWnd;
extern HWND hwlbut[10];
extern HWND hDBFScrollBar;
extern HWND hCancelButton;
extern long recnums[10];
extern long numinlist;
extern int16_t ListCurSel, ListPrevSel, ListFill;
extern long SelectedRecord;
int CustBrowse(HWND parent);
int InitDBFBrowse(HWND parent, HINSTANCE instance);
LRESULT CALLBACK DBFBROWSEWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void FillList();
void SelectListItem();

// ---- 3dbutton, tagdiext: button and panel drawing

void WndDrawIconButton(const DRAWITEMSTRUCT* item, HICON icon);
void WndDraw3DRect(HDC hdc, int left, int top, int right, int bottom, unsigned flags, unsigned width);
void InsetPanel(int x1, int y1, int x2, int y2, HDC hdc);
void UpsetPanel(int x1, int y1, int x2, int y2, HDC hdc);

// ---- dataedit: text routines

void rtrim(char* text);
void ltrim(char* text);
void PadStr(char* text, int width);

// ---- bmfile: BMP files and packed device-independent bitmaps

HGLOBAL ReadBitmapFile(const char* path);           // a packed DIB, or null
int WriteBitmapFile(const char* path, HGLOBAL dib); // 0, or -1 (and no file left behind)
WORD DIBitmapColors(const void* dib);
const uint8_t* DIBitmapBits(const void* dib);
HPALETTE CreateDibPalette(HGLOBAL dib);
int DrawBitmap(HDC hdc, int x, int y, HBITMAP bitmap);
int DrawDIBitmap(HDC hdc, int x, int y, HGLOBAL dib, HPALETTE palette);
// Width 0: the fifth argument is a percentage of the picture's size.
int StretchDIBitmap(HDC hdc, int x, int y, int width, int height_or_percent, HGLOBAL dib, HPALETTE palette);
HBITMAP CopyBitmap(HBITMAP bitmap);
HGLOBAL CopyDIBitmap(HGLOBAL dib);
int DibIsOs2(HGLOBAL dib);
int DibIsCompressed(HGLOBAL dib);

// ---- bmmanip: the contact's picture and notes files

extern char ContactPicture[256];
extern char ContactNotes[256];
extern int16_t PictureLoaded;
extern HGLOBAL MainBitMap;
extern HPALETTE DibPalette;

// The picture and notes file names of the contact numbered `number` (the NTNUM field's text) in the
// table now open.
void ContactFileNames(const char* number, char* picture, char* notes);
void LoadConPicture(const char* path);
void ClearConPicture();
void PaintMainPicture(HDC hdc);
void PaintBigPicture(HDC hdc);
void RedrawClientPicture(HWND hwnd);
void PasteConPicture(HWND hwnd);
void EditContactNotes();
void LoadPaintBrush();

// ---- sklow: the picture window and live video

extern int16_t iLiveVideo;

// Binds the video library's calls the program makes, by their ordinals (the library as LoadLibrary gave it);
// a library that did not load, or none, unbinds them, and an unbound call does nothing.
void BindVideoLibrary(HINSTANCE library);
int InitPICWindow(HWND hParent, HINSTANCE hInstance);
LRESULT CALLBACK PICWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void StartLiveVideo(HWND hwnd);
void EndLiveVideo();
void ShowLiveVideo(HWND hwnd);
void EnableLiveVideoDisplay();
void DisableLiveVideoDisplay();
void EnableLiveVideoCapture();
void DisableLiveVideoCapture();
void skSaveBMPFile(const char* path);
int LiveVideo(HWND hwnd);
void LiveVideoOff();
void CAPSaveBMPFile();
void MoveLiveVideo(HWND hwnd);
void pic_paint();
void MakePinkBackground(HWND hwnd);

// ---- sched: the appointment table and day list, the appointment dialog, the calendar, alarms and purge

constexpr int kSlots = 96;        // a day's time slots, 15 minutes each, 01:00 to 24:45
constexpr int kSlotText = 6;      // "HH:MM" and its terminator
constexpr int kAlarmTimes = 96;   // one per slot: every armed appointment the day list shows can ring
constexpr UINT kSchedTimerId = 1; // the scheduler window's timer, the program's only one
constexpr UINT kSchedTickMilliseconds = 1000;
extern DATA4* sched;
extern TAG4* schedtag;
extern TAG4* atimetag;
extern char SchedDate[9];
extern char AlarmTimes[kAlarmTimes][80];
extern char AlarmDate[9]; // the day whose alarms AlarmTimes holds
extern int16_t SchedAddFlag;
extern UINT dwTimerId;

void SlotText(int slot, char* text); // "HH:MM" of slot 0 .. 95
// Positions the table, in the selected tag's order, on the first appointment of `date` (CCYYMMDD) whose
// `time_field` (TIME with the tag DTTM, ATIME with the tag ATIME) is `time`; with `prefer_armed`, on the
// first armed one if there is one. 0, or -1 when there is none.
int SeekAppointment(const char* date, const char* time, const char* time_field, bool prefer_armed);
int OpenScheduler(const char* name, HWND hwnd);
int ReadyScheduler(HWND hwnd, HWND list);
void FillApptList(HWND list);
int CloseScheduler();
void schedpaint(HWND hwnd, HWND list);
LRESULT CALLBACK SCHEDWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

BOOL CALLBACK ADDAPTDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
int AppendAddAptDlg();
void ReadyAddAptDlg(HWND dlg);
void ReadyEditAptDlg(HWND dlg);
void SaveAddAptDlg(HWND dlg);
int EditAppointMent(HWND list);
int DeleteApt(HWND list);
void GetClientRecord();

extern long iJulDayFirst;
extern int16_t iEOM;
BOOL CALLBACK CALENDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
void ReadyCalendar(HWND dlg);
void HandleYMButs(int monthly, int backwards);
void SetSelectedDate(HWND dlg, int id);

void CheckAlarm();
BOOL PlayAlarmSound();
void PurgeScheduler();
void InstallAlarmSound(); // the shipped chime into the data folder, unless one is there

// ---- dial: the telephone dialer and the calling-card dialog

extern char dialnum[255];
extern char dialstr[255];
extern int16_t CID;
int DialCustPhone();
int DialCustAux();
int DialCustFax();
int DialDialog(HWND hwnd, const char* number);
BOOL CALLBACK DIALDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
int CreditCardSetup(HWND hwnd);
BOOL CALLBACK CCDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
int Dial(const char* port, const char* command, const char* number);
int Hangup();

// ---- repdlg: contact lists and envelopes through the report writer

extern REPORT4* report;
extern char* expression_buf;
extern const E4FUNCTIONS* mv4functions;
extern char fieldnames[16][16];
extern char querytext[512];
void PrintReport(HWND hwnd, const char* file);
int PrintDialog(HWND hwnd);
BOOL CALLBACK PRINTDLGPROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
int GetQueryExpression(HWND hwnd, char* text);
BOOL CALLBACK EXPR_ENTRY_PROC(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
void init_expr_dialog(HWND dlg);
void addstr(HWND dlg, const char* text);
void PrintEnvelope(HWND hwnd);
// Asks for a printer with the common print dialog and prints the report there, `parent` its parent
// window; 0 when the person cancels, 1 when printed, -1 when the printing failed (the person was told).
int PrintReportToPrinter(HWND parent, REPORT4* r);
