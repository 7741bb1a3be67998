// program_fixture.h: PVWIN's modules in one process, headless, in a folder of their own with both
// configuration files present (so the program starts without asking); message boxes are recorded and
// answered OK, shown dialogs answered by the test or with Enter.
#pragma once

#include "pvwin.h"

#include "temp_dir.h"
#include "win/display.h"
#include "win/test_support.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

inline std::string text_of_window(HWND hwnd) {
    char text[128] = "";
    GetWindowText(hwnd, text, sizeof text);
    return text;
}

inline std::string dos_form(const std::filesystem::path& p) {
    std::string s = "C:" + p.string() + "/";
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

// A folder of its own with both configuration files present, so that the program starts without asking.
class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        old_dir_ = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        here = dos_form(dir.path());
        write_configuration(password_line, "0");
        ReadNetConfig(); // every test starts from its own folder's configuration
        boxes.clear();
        win::test::on_message_box([this](HWND, const std::string& text, const std::string&, UINT) {
            boxes.push_back(text);
            return IDOK;
        });
        win::test::on_window_shown([this](HWND shown) {
            char caption[64] = "";
            GetWindowText(shown, caption, sizeof caption);
            shown_captions.push_back(caption);
            if (dialog_answer)
                dialog_answer(shown, caption);
            else if (shown != hPVWindow && shown != hMainWindow)
                win::test::press_key(VK_RETURN, GetFocus());
        });
    }
    void TearDown() override {
        if (hPVWindow && IsWindow(hPVWindow)) DestroyWindow(hPVWindow);
        if (hMainWindow && IsWindow(hMainWindow)) DestroyWindow(hMainWindow);
        hPVWindow = hMainWindow = nullptr;
        pump();
        if (customer) D4CLOSE(customer);
        customer = nullptr;
        D4INIT_UNDO(&c4base);
        win::test::on_message_box(nullptr);
        win::test::on_window_shown(nullptr);
        std::filesystem::current_path(old_dir_);
    }
    void write_configuration(const std::string& password, const std::string& networkable) {
        pvtest::write_file(dir / "netset.pvw", networkable + "\r\n" + here + "\r\n" + here + "\r\n" +
                                                   password + "\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
        pvtest::write_file(dir / "setup.pvw", "ALARM.WAV\r\nCOM1\r\n0,,,\r\n#,,,\r\n");
    }
    // Starts the program's windows and opens the private table, as start-up does.
    void start() {
        InitApplication(hInst);
        InitInstance(reinterpret_cast<HINSTANCE>(0x400000), SW_SHOWNORMAL);
        D4INIT(&c4base);
        ASSERT_EQ(PrivateDatabase(), 0);
        pump();
    }
    static void pump() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) continue;
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    void add_contact(const char* last, const char* first, const char* phone, long number) {
        D4APPEND_BLANK(customer);
        F4ASSIGN(D4FIELD(customer, "A"), last);
        F4ASSIGN(D4FIELD(customer, "B"), first);
        F4ASSIGN(D4FIELD(customer, "E"), phone);
        F4ASSIGN_LONG(D4FIELD(customer, "NTNUM"), number);
        D4UNLOCK(customer);
    }
    std::string current(const char* field) {
        std::string s = F4STR(D4FIELD(customer, field));
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }

    pvtest::TempDir dir;
    std::string here;
    std::string password_line = "NONE";
    std::vector<std::string> boxes, shown_captions;
    std::function<void(HWND, const std::string&)> dialog_answer;

  private:
    std::filesystem::path old_dir_;
};

} // namespace
