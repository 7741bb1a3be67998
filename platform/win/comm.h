// comm.h: the old desktop's serial-port calls (OpenComm, BuildCommDCB, SetCommState, WriteComm, ReadComm,
// CloseComm, GetCommError) on Linux terminals through termios.
//
// "COMn" (n 1..9) is the device PARVELA_COMn names (a serial port, a USB modem, a pseudo-terminal's
// slave), else /dev/ttyS<n-1>. A port is open once: the device is locked with flock (and TIOCEXCL, which
// root ignores), so a second open, here or by another program, is refused. Ports run raw with the modem
// lines ignored (CLOCAL), at 1200 bits/s 8N1 until SetCommState. Nothing waits for long: a read gives what
// has arrived, a write that cannot finish within kCommWriteTimeoutMs gives up, and a close waits no longer
// than that for the bytes still going out. A port closes with the modem's DTR dropped (HUPCL), so a modem
// hangs up when the program ends however it ends.
//
// PARVELA_COMn=tel: is a port without a device, for a desktop without a modem: a dial command written to
// it (ATD, ATDT or ATDP and a number, ended by CR) hands "tel:<number>" to the desktop's handler
// (xdg-open, or the program PARVELA_TEL_OPENER names), keeping the number's digits, '+', '*', '#' and
// ','; every other command is taken and ignored, and nothing is ever read from it.
//
// Everything here runs on the program's one thread, like the rest of the windowing layer.
#pragma once

#include "win/win16.h"

// OpenComm's and SetCommState's errors, as the old driver numbered them.
enum : int {
    IE_BADID = -1,     // not a port name, no such device, or an identifier that is not open
    IE_OPEN = -2,      // the port is open already, here or in another program
    IE_NOPEN = -3,     // the device is not open
    IE_MEMORY = -4,    // no room for another port
    IE_DEFAULT = -5,   // the parity or stop bits are not valid
    IE_HARDWARE = -10, // the device is not a terminal, or refused us (permissions, no hardware behind it)
    IE_BYTESIZE = -11, // data bits outside 5..8
    IE_BAUDRATE = -12, // a speed the terminal cannot run at
};

// DCB.Parity and DCB.StopBits.
enum : BYTE { NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4 };
enum : BYTE { ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2 };

// GetCommError's flags.
enum : UINT {
    CE_TXFULL = 0x0100, // a write gave up: the other side took nothing for kCommWriteTimeoutMs
    CE_IOE = 0x0400,    // the device failed a read or write (unplugged, the other side closed)
    CE_MODE = 0x8000,   // the identifier is not open
};

// How long a write may wait for the device to take its bytes, and a close for them to go out.
inline constexpr int kCommWriteTimeoutMs = 3000;

// The port control block.
struct DCB {
    BYTE Id;       // BuildCommDCB: the port's number - 1 (COM1: 0); SetCommState: OpenComm's identifier
    UINT BaudRate; // bits per second: 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600 ... 115200
    BYTE ByteSize; // data bits, 5..8
    BYTE Parity;   // NOPARITY ... SPACEPARITY
    BYTE StopBits; // ONESTOPBIT, ONE5STOPBITS (only with 5 data bits), TWOSTOPBITS (not with 5)
    UINT fOutxCtsFlow : 1; // RTS/CTS handshake (either flag asks for it: the terminal has one switch)
    UINT fRtsflow : 1;
    UINT fOutX : 1; // XON/XOFF (DC1/DC3) stops and restarts what we send
    UINT fInX : 1;  // XON/XOFF sent to stop and restart what we receive
};

struct COMSTAT {
    BYTE status;   // always 0: no hold is reported
    UINT cbInQue;  // bytes received and not read yet
    UINT cbOutQue; // bytes written and not sent yet
};

// Reads a mode text in the old MODE syntax, "COMn[:] baud[,parity[,data bits[,stop bits]]]" (e.g.
// "COM1:12,n,8,1", any case, blanks around the parts), into *dcb: 0, or -1 (and *dcb untouched) for
// anything else. The speed is a two-digit abbreviation (11 110, 15 150, 30 300, 60 600, 12 1200, 24
// 2400, 48 4800, 96 9600, 19 19200) or a whole speed; parity n, e, o, m or s; data bits 5..8; stop bits 1,
// 1.5 or 2. Left out, as MODE had them: even parity, 7 data bits, 1 stop bit (2 at 110). The handshake
// flags are cleared, so a block that was never set is safe to pass on.
int BuildCommDCB(LPCSTR def, DCB* dcb);

// Opens "COMn" or "COMn:" (n 1..9, any case). The queue sizes are the kernel's own and are not used.
// A positive identifier (never 0, at most 255 so that it fits DCB.Id), or IE_BADID, IE_OPEN, IE_HARDWARE.
int OpenComm(LPCSTR name, UINT in_queue, UINT out_queue);

// Sets the speed, data bits, parity, stop bits and handshake of port dcb->Id: 0, or IE_BADID,
// IE_BAUDRATE, IE_BYTESIZE, IE_DEFAULT, IE_HARDWARE.
int SetCommState(const DCB* dcb);

// The bytes written, all of `size` unless it failed: then minus the bytes that went out (-1 when none
// did, or the identifier is not open), with the reason kept for GetCommError.
int WriteComm(int cid, const void* buf, int size);

// The bytes that have arrived, up to `size`, without waiting (0 when there are none); on failure minus
// the bytes read (-1 when none).
int ReadComm(int cid, void* buf, int size);

// 0, or -1 for an identifier that is not open (or a close refused through the test hook).
int CloseComm(int cid);

// The CE_ flags of what failed since the last call (then cleared), CE_MODE for an identifier that is not
// open; *stat (when given) gets the bytes waiting each way.
int GetCommError(int cid, COMSTAT* stat);
