// u4append: appending a contact with the next number. The number file STATUS in each table's folder
// holds the last number handed out (contact_files.h counts on it under its lock, so stations sharing the
// public folder never get one number twice).
#include "pvwin.h"

#include <cstdio>

namespace {

void cannot_open_number_file() {
    MessageBox(hPVWindow, "Can not open the customer number\nstatus file", "ERROR!", MB_OK);
}

} // namespace

int user_cust_append() {
    char path[300];
    std::snprintf(path, sizeof path, "%sSTATUS", PUBDATABASE ? publicpath : privatepath);
    int16_t number = 0;
    if (take_next_number(path, number) != 0) {
        cannot_open_number_file();
        return -1;
    }
    D4APPEND_START(customer, 0);
    D4BLANK(customer);
    F4ASSIGN_INT(D4FIELD(customer, "NTNUM"), number);
    D4APPEND(customer);
    return 0;
}
