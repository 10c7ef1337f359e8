// Line settings of a Linux tty or pseudo-terminal from the device's DCB (termios).
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>

#include "ce/serial.h"

namespace ce::serial {

// The termios speed constant for a bit rate, or nothing when the host has none for it.
std::optional<speed_t> TtySpeedFor(DWORD baud);

// Fills `tio` (raw mode: no echo, no line editing, no character translation) from the DCB.
// False when a field cannot be expressed (bit rate, data bits 5-8, parity, stop bits).
bool TtyFillTermios(const DCB& dcb, termios& tio);

// Opens a tty for a port: read/write, no controlling terminal, non-blocking, close-on-exec.
// -1 with `error` set on failure.
int TtyOpen(const std::string& path, std::string& error);

// Applies the DCB to an open tty, including the DTR and RTS lines where the tty has them
// (pseudo-terminals have none; that is not an error). False with errno set on failure.
bool TtyApplyDcb(int fd, const DCB& dcb);

// Modem and break lines; lines a pseudo-terminal lacks are ignored.
void TtySetDtr(int fd, bool on);
void TtySetRts(int fd, bool on);
void TtySetBreak(int fd, bool on);
// Waits until the tty's output queue is empty (tcdrain), but for at most limitMs: a line
// held up by flow control must not hold the port. True when the queue emptied.
bool TtyDrain(int fd, int limitMs);
// MS_CTS_ON / MS_DSR_ON / MS_RING_ON / MS_RLSD_ON of the tty, 0 where it has none.
DWORD TtyModemStatus(int fd);

}  // namespace ce::serial
