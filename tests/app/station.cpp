// station: another station on a shared public folder, for tests of what two or more stations do at once.
// It opens the public table in FOLDER as the program does and then:
//   station FOLDER add N      appends N contacts with numbers from the number file (named STATION <pid>)
//   station FOLDER hold REC   locks record REC for editing, says "locked", holds it until stdin closes
//   station FOLDER edit REC   tries to lock record REC for editing, as the Edit command does
//   station FOLDER pack       packs the table, as the Pack command does
// Every message box is printed as "box: CAPTION: TEXT" (line breaks as |) and answered OK.
#include "pvwin.h"

#include "win/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n') c = '|';
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: station FOLDER add N | hold REC | edit REC | pack\n");
        return 2;
    }
    win::test::on_message_box([](HWND, const std::string& text, const std::string& caption, UINT) {
        std::printf("box: %s: %s\n", caption.c_str(), one_line(text).c_str());
        std::fflush(stdout);
        return IDOK;
    });
    std::snprintf(publicpath, sizeof publicpath, "%s/", argv[1]);
    NETWORKABLE = 1;
    D4INIT(&c4base);
    if (PublicDatabase() != 0) {
        std::fprintf(stderr, "station: the public table could not be opened\n");
        return 1;
    }
    const std::string command = argv[2];
    const long argument = argc > 3 ? std::atol(argv[3]) : 0;
    int rc = 0;
    if (command == "add") {
        const std::string name = "STATION " + std::to_string(::getpid());
        for (long i = 0; i < argument && rc == 0; ++i) {
            if (user_cust_append() != 0) rc = 1;
            F4ASSIGN(D4FIELD(customer, "A"), name.c_str());
            D4FLUSH(customer);
            UnlockCust();
        }
    } else if (command == "hold" || command == "edit") {
        D4GO(customer, argument);
        const int locked = LockCustRec();
        std::printf("%s\n", locked ? "locked" : "refused");
        std::fflush(stdout);
        if (command == "hold" && locked) {
            std::string line;
            while (std::getline(std::cin, line)) {
            }
        }
        UnlockCust();
    } else if (command == "pack") {
        CustomerPack();
        std::printf("packed\n");
    } else {
        rc = 2;
    }
    D4CLOSE(customer);
    D4INIT_UNDO(&c4base);
    return rc;
}
