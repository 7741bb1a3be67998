// sklow: the picture window and live video. The window shows the current contact's photograph; on
// request the video card's overlay shows the camera in its client area instead (the area is painted in
// the key colour, magenta, and the card shows video wherever that colour is), and "Save Live" stores the
// frame then in video memory as the contact's picture file. The program reaches the card only through the
// video library's compatible calls, bound here by ordinal when the program starts.
#include "pvwin.h"

#include "orlanda/ordinals.h"

#include "win/kernel.h"

#include <cstdint>
#include <initializer_list>

int16_t iLiveVideo = 0;

namespace {

namespace ordinal = orlanda::ordinal;

// The rectangle a live frame is saved from: the top left of video memory, where acquisition writes.
constexpr int16_t kSavedWidth = 320, kSavedHeight = 200;
constexpr uint16_t kSavedType = 1; // 8-bit BMP with a palette computed from the picture
constexpr COLORREF kLiveBackground = RGB(255, 0, 255);

// The library's calls the program makes; none until bound, and an unbound call does nothing.
struct VideoCalls {
    void (*SKXSETCOLORKEY)(uint16_t) = nullptr;
    void (*SKXPANWINDOW)(int16_t, int16_t) = nullptr;
    void (*SKXSETCAPTUREADDRESS)(uint16_t, uint16_t) = nullptr;
    void (*SKXENABLEVIDEO)() = nullptr;
    void (*SKXDISABLEVIDEO)() = nullptr;
    void (*SKXFREEZEVIDEO)() = nullptr;
    void (*SKXUNFREEZEVIDEO)() = nullptr;
    void (*SKXCREATEWINDOW)(int16_t, int16_t, uint16_t, uint16_t, uint16_t) = nullptr;
    int16_t (*SKXSAVEIMAGERECT)(const char*, int16_t, int16_t, int16_t, int16_t, uint16_t,
                                uint16_t) = nullptr;
} video;

template <typename F>
void bind(F*& call, HINSTANCE library, int number) {
    call = library ? reinterpret_cast<F*>(GetProcAddress(library, MAKEINTRESOURCE(number))) : nullptr;
}

template <typename F, typename... Args>
void call(F* f, Args... args) {
    if (f) f(args...);
}

// 2 raised to `power` in 16 bits, as the colour count always was: 65536 colours and more come out 0.
uint16_t colour_count(int power) {
    uint16_t colours = 1;
    for (int i = 0; i < power; ++i) colours = static_cast<uint16_t>(colours * 2);
    return colours;
}

} // namespace

void BindVideoLibrary(HINSTANCE library) {
    if (reinterpret_cast<uintptr_t>(library) < 32) library = nullptr; // a load that failed
    bind(video.SKXSETCOLORKEY, library, ordinal::SKXSETCOLORKEY);
    bind(video.SKXPANWINDOW, library, ordinal::SKXPANWINDOW);
    bind(video.SKXSETCAPTUREADDRESS, library, ordinal::SKXSETCAPTUREADDRESS);
    bind(video.SKXENABLEVIDEO, library, ordinal::SKXENABLEVIDEO);
    bind(video.SKXDISABLEVIDEO, library, ordinal::SKXDISABLEVIDEO);
    bind(video.SKXFREEZEVIDEO, library, ordinal::SKXFREEZEVIDEO);
    bind(video.SKXUNFREEZEVIDEO, library, ordinal::SKXUNFREEZEVIDEO);
    bind(video.SKXCREATEWINDOW, library, ordinal::SKXCREATEWINDOW);
    bind(video.SKXSAVEIMAGERECT, library, ordinal::SKXSAVEIMAGERECT);
}

// ---- live video

// The key is the display's magenta: index 253 of a 256-colour system palette, 13 of a 16-colour one. On a
// display of more colours the count wraps to 0 and the key's low byte is 253 again.
void StartLiveVideo(HWND hwnd) {
    HDC dc = GetDC(hwnd);
    const int bits = GetDeviceCaps(dc, BITSPIXEL), planes = GetDeviceCaps(dc, PLANES);
    ReleaseDC(hwnd, dc);
    call(video.SKXSETCOLORKEY, static_cast<uint16_t>(colour_count(bits * planes) - 3));
    call(video.SKXPANWINDOW, int16_t{0}, int16_t{0});
    call(video.SKXSETCAPTUREADDRESS, uint16_t{0}, uint16_t{0}); // frames go to the top left of video memory
    EnableLiveVideoDisplay();
    EnableLiveVideoCapture();
}

void EndLiveVideo() {
    DisableLiveVideoDisplay();
}

// The overlay over the client area, scaled so that the whole picture fills it.
void ShowLiveVideo(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    POINT corner{client.left, client.top};
    ClientToScreen(hwnd, &corner);
    call(video.SKXCREATEWINDOW, static_cast<int16_t>(corner.x), static_cast<int16_t>(corner.y),
         static_cast<uint16_t>(client.right - client.left), static_cast<uint16_t>(client.bottom - client.top),
         uint16_t{1});
}

void EnableLiveVideoDisplay() {
    call(video.SKXENABLEVIDEO);
}

void DisableLiveVideoDisplay() {
    call(video.SKXDISABLEVIDEO);
}

void EnableLiveVideoCapture() {
    call(video.SKXUNFREEZEVIDEO);
}

void DisableLiveVideoCapture() {
    call(video.SKXFREEZEVIDEO); // the last frame stays in video memory
}

// The library stops acquisition while it reads the rectangle and lets it run again afterwards. A save that
// fails is not reported: the picture read back afterwards is then the old one, or none.
void skSaveBMPFile(const char* path) {
    call(video.SKXSAVEIMAGERECT, path, int16_t{0}, int16_t{0}, kSavedWidth, kSavedHeight, kSavedType,
         uint16_t{0});
}

int LiveVideo(HWND hwnd) {
    StartLiveVideo(hwnd);
    return 0;
}

void LiveVideoOff() {
    DisableLiveVideoCapture();
}

void CAPSaveBMPFile() {
    skSaveBMPFile(ContactPicture);
    DisableLiveVideoCapture();
}

void MoveLiveVideo(HWND hwnd) {
    ShowLiveVideo(hwnd);
}

// ---- painting

void pic_paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hPICWindow, &ps);
    SetBkMode(dc, TRANSPARENT);
    PaintBigPicture(dc);
    SetWindowText(hPICWindow, ContactName);
    EndPaint(hPICWindow, &ps);
}

// The key colour over the whole client area, then the overlay placed on it: the card shows video there.
void MakePinkBackground(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hPICWindow, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    HBRUSH pink = CreateSolidBrush(kLiveBackground);
    FillRect(dc, &client, pink);
    DeleteObject(pink);
    EndPaint(hPICWindow, &ps);
    ShowLiveVideo(hwnd);
}

// ---- the window

int InitPICWindow(HWND hParent, HINSTANCE hInstance) {
    return OpenTopWindow({"PICClass", PICWNDPROC, "CAMERA", "CONTACT PICTURE", "PICMENU", 321, 45, 320, 245},
                         hParent, hInstance, hPICWindow);
}

LRESULT CALLBACK PICWNDPROC(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        PicWindowOpen = 1;
        if (!VIDCAP)
            for (UINT id : {IDM_LIVEVIDEO, IDM_SAVELIVE, IDM_QUITLIVE})
                EnableMenuItem(GetMenu(hwnd), id, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
        return 0;
    case WM_DESTROY:
        PicWindowOpen = 0;
        iLiveVideo = 0;
        EndLiveVideo();
        return 0;
    case WM_MOVE:
        if (iLiveVideo == 1) MoveLiveVideo(hwnd); // the overlay follows the window
        return 0;
    case WM_SETFOCUS: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_PAINT:
        if (iLiveVideo == 1)
            MakePinkBackground(hwnd);
        else
            pic_paint();
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDM_LIVEVIDEO:
            if (iLiveVideo == 0) {
                iLiveVideo = 1;
                LiveVideo(hwnd);
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            break;
        case IDM_QUITLIVE:
            if (iLiveVideo == 1) {
                iLiveVideo = 0;
                LiveVideoOff();
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            break;
        case IDM_SAVELIVE:
            if (iLiveVideo == 1) {
                iLiveVideo = 0;
                CAPSaveBMPFile();
                RedrawClientPicture(hwnd);
            }
            break;
        case IDM_CLOSEPICTURE: DestroyWindow(hwnd); break;
        case IDM_PASTEPICTURE: PasteConPicture(hwnd); break;
        case IDM_PAINTBRUSH: LoadPaintBrush(); break;
        default: break;
        }
        return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}
