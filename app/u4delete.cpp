// u4delete: deleting a contact, packing and re-indexing the table. A deleted contact is only marked;
// every tag filters on ".NOT. DELETED()", so it leaves all orders at once, and packing removes it for good.
// The seed record (number 1) is never deleted, so the table never becomes empty.
#include "pvwin.h"

#include "dos/dos_file.h"

namespace {

// Pack and re-index need the whole table. One attempt at its lock: while another station holds any part
// of it they are refused at once (r4locked) instead of waiting for that station without end.
void whole_table_operation(int (*operation)(DATA4*), const char* refusal) {
    HourglassOn();
    c4base.lock_attempts = 1;
    const int r = operation(customer);
    c4base.lock_attempts = -1;
    // [sic] "Netword Courtesy": the program's own caption, spelt as users have always seen it.
    if (r == r4locked)
        MessageBox(nullptr, refusal, "Netword Courtesy", MB_OK);
    else
        D4UNLOCK(customer);
    HourglassOff();
}

} // namespace

void CustomerDelete() {
    if (D4RECNO(customer) <= 1) {
        MessageBox(nullptr, "You can not delete this record because\nit would empty the file!", "KM-WARNING",
                   MB_OK);
        return;
    }
    D4DELETE(customer);
    char picture[256], notes[256];
    ContactFileNames(contact_field("NTNUM"), picture, notes);
    if (iffile(picture) && MessageBox(nullptr, "Delete picture and/or notes?", "Question",
                                      MB_YESNO | MB_ICONQUESTION) == IDYES) {
        ClearConPicture();
        dos::remove(picture);
        dos::remove(notes); // a missing notes file is no error
    }
    if (D4SKIP(customer, 1) != 0) D4GO(customer, 1);
}

void CustomerPack() {
    whole_table_operation(D4PACK, "Database is currently unavailable for packing. Try again later");
}

void CustomerReindex() {
    whole_table_operation(D4REINDEX, "Database is currently unavailable for re-index. Try again later");
}
