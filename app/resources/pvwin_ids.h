// Identifiers the resources share with the program (the commands and controls use their numbers).
#ifndef PVWIN_IDS_H
#define PVWIN_IDS_H
#endif
