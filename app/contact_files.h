// contact_files.h: the rules for the files beside a contact table that the program and pvdb share: the
// number file STATUS, which holds the last contact number handed out, and the names of a contact's
// picture and notes files. Nothing here knows windows, so tools outside the program follow the same rules.
#pragma once

#include <cstdint>

// The number file at `path` counted on under its lock (stations sharing a folder never get one number
// twice): the next number, written back alone; 0, or -1 when the file could not be opened, locked or
// written (nothing said). The counter is 16 bits wide: after 32767 comes -32768.
int take_next_number(const char* path, int16_t& number);

// The picture and notes file names of the contact numbered `number` (the NTNUM field's text as the engine
// gives it, leading blanks and all): `picture_folder` + "P" + number + ".BMP", and `notes_folder` + "P"
// (a contact of the public table) or "N" (of the private one) + number + ".PVN", each with every blank
// removed, the folder's too. Folders end with their separator. Each name is cut to 255 bytes; both buffers
// hold 256.
void contact_file_names(const char* picture_folder, const char* notes_folder, bool public_table,
                        const char* number, char* picture, char* notes);
