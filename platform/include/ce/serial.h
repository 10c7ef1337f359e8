// Serial ports: line settings, queues, time-outs, comm events and escapes.
//
// A port is opened with CreateFile("COM3:") and read and written with
// ReadFile / WriteFile. Every function below is a thin wrapper that sends the
// matching IOCTL_SERIAL_* control code to the port's driver, as the device's core
// library does: a native port (simulated peer or Linux tty behind it) and a stream
// driver registered with the "COM" prefix answer the same codes.
#pragma once

#include <cstdint>

#include "ce/files.h"
#include "ce/types.h"

namespace ce {

// Parity (DCB::Parity).
inline constexpr BYTE NOPARITY = 0;
inline constexpr BYTE ODDPARITY = 1;
inline constexpr BYTE EVENPARITY = 2;
inline constexpr BYTE MARKPARITY = 3;
inline constexpr BYTE SPACEPARITY = 4;
// Stop bits (DCB::StopBits).
inline constexpr BYTE ONESTOPBIT = 0;
inline constexpr BYTE ONE5STOPBITS = 1;
inline constexpr BYTE TWOSTOPBITS = 2;
// DCB::fDtrControl.
inline constexpr DWORD DTR_CONTROL_DISABLE = 0;
inline constexpr DWORD DTR_CONTROL_ENABLE = 1;
inline constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
// DCB::fRtsControl.
inline constexpr DWORD RTS_CONTROL_DISABLE = 0;
inline constexpr DWORD RTS_CONTROL_ENABLE = 1;
inline constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
inline constexpr DWORD RTS_CONTROL_TOGGLE = 3;

inline constexpr DWORD CBR_110 = 110, CBR_300 = 300, CBR_600 = 600, CBR_1200 = 1200, CBR_2400 = 2400, CBR_4800 = 4800,
                       CBR_9600 = 9600, CBR_14400 = 14400, CBR_19200 = 19200, CBR_38400 = 38400, CBR_56000 = 56000,
                       CBR_57600 = 57600, CBR_115200 = 115200, CBR_128000 = 128000, CBR_256000 = 256000;

// Line settings of a port.
struct DCB {
  DWORD DCBlength = sizeof(DCB);
  DWORD BaudRate = CBR_9600;
  DWORD fBinary : 1 = 1;
  DWORD fParity : 1 = 0;
  DWORD fOutxCtsFlow : 1 = 0;
  DWORD fOutxDsrFlow : 1 = 0;
  DWORD fDtrControl : 2 = DTR_CONTROL_ENABLE;
  DWORD fDsrSensitivity : 1 = 0;
  DWORD fTXContinueOnXoff : 1 = 1;
  DWORD fOutX : 1 = 0;
  DWORD fInX : 1 = 0;
  DWORD fErrorChar : 1 = 0;
  DWORD fNull : 1 = 0;
  DWORD fRtsControl : 2 = RTS_CONTROL_ENABLE;
  DWORD fAbortOnError : 1 = 0;
  DWORD fDummy2 : 17 = 0;
  WORD wReserved = 0;
  WORD XonLim = 512;
  WORD XoffLim = 128;
  BYTE ByteSize = 8;
  BYTE Parity = NOPARITY;
  BYTE StopBits = ONESTOPBIT;
  char XonChar = 0x11;
  char XoffChar = 0x13;
  char ErrorChar = 0;
  char EofChar = 0;
  char EvtChar = 0;
  WORD wReserved1 = 0;
};
using LPDCB = DCB*;

// Read and write time-outs in milliseconds.
// Read: ReadIntervalTimeout bounds the gap between two bytes once one has come (0: unused);
// the total limit is ReadTotalTimeoutMultiplier * count + ReadTotalTimeoutConstant (both 0:
// unused). Interval MAXDWORD with both totals 0 returns at once with what is buffered;
// interval and multiplier MAXDWORD with 0 < constant < MAXDWORD returns as soon as a byte is
// there, waiting at most the constant for the first.
struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout = 0;
  DWORD ReadTotalTimeoutMultiplier = 0;
  DWORD ReadTotalTimeoutConstant = 0;
  DWORD WriteTotalTimeoutMultiplier = 0;
  DWORD WriteTotalTimeoutConstant = 0;
};
using LPCOMMTIMEOUTS = COMMTIMEOUTS*;

struct COMSTAT {
  DWORD fCtsHold : 1 = 0;
  DWORD fDsrHold : 1 = 0;
  DWORD fRlsdHold : 1 = 0;
  DWORD fXoffHold : 1 = 0;
  DWORD fXoffSent : 1 = 0;
  DWORD fEof : 1 = 0;
  DWORD fTxim : 1 = 0;
  DWORD fReserved : 25 = 0;
  DWORD cbInQue = 0;
  DWORD cbOutQue = 0;
};
using LPCOMSTAT = COMSTAT*;

// Comm events (SetCommMask / WaitCommEvent).
inline constexpr DWORD EV_RXCHAR = 0x0001;
inline constexpr DWORD EV_RXFLAG = 0x0002;
inline constexpr DWORD EV_TXEMPTY = 0x0004;
inline constexpr DWORD EV_CTS = 0x0008;
inline constexpr DWORD EV_DSR = 0x0010;
inline constexpr DWORD EV_RLSD = 0x0020;
inline constexpr DWORD EV_BREAK = 0x0040;
inline constexpr DWORD EV_ERR = 0x0080;
inline constexpr DWORD EV_RING = 0x0100;
inline constexpr DWORD EV_PERR = 0x0200;
inline constexpr DWORD EV_RX80FULL = 0x0400;
inline constexpr DWORD EV_POWER = 0x2000;

// Line errors (ClearCommError).
inline constexpr DWORD CE_RXOVER = 0x0001;
inline constexpr DWORD CE_OVERRUN = 0x0002;
inline constexpr DWORD CE_RXPARITY = 0x0004;
inline constexpr DWORD CE_FRAME = 0x0008;
inline constexpr DWORD CE_BREAK = 0x0010;
inline constexpr DWORD CE_TXFULL = 0x0100;

// PurgeComm flags.
inline constexpr DWORD PURGE_TXABORT = 0x0001;
inline constexpr DWORD PURGE_RXABORT = 0x0002;
inline constexpr DWORD PURGE_TXCLEAR = 0x0004;
inline constexpr DWORD PURGE_RXCLEAR = 0x0008;

// EscapeCommFunction codes.
inline constexpr DWORD SETXOFF = 1;
inline constexpr DWORD SETXON = 2;
inline constexpr DWORD SETRTS = 3;
inline constexpr DWORD CLRRTS = 4;
inline constexpr DWORD SETDTR = 5;
inline constexpr DWORD CLRDTR = 6;
inline constexpr DWORD SETBREAK = 8;
inline constexpr DWORD CLRBREAK = 9;
inline constexpr DWORD SETIR = 10;
inline constexpr DWORD CLRIR = 11;

// GetCommModemStatus bits.
inline constexpr DWORD MS_CTS_ON = 0x0010;
inline constexpr DWORD MS_DSR_ON = 0x0020;
inline constexpr DWORD MS_RING_ON = 0x0040;
inline constexpr DWORD MS_RLSD_ON = 0x0080;

// Serial control codes (FILE_DEVICE_SERIAL_PORT, METHOD_BUFFERED, FILE_ANY_ACCESS).
constexpr DWORD SerialIoctl(DWORD function) { return (0x1Bu << 16) | (function << 2); }
inline constexpr DWORD IOCTL_SERIAL_SET_BREAK_ON = SerialIoctl(1);
inline constexpr DWORD IOCTL_SERIAL_SET_BREAK_OFF = SerialIoctl(2);
inline constexpr DWORD IOCTL_SERIAL_SET_DTR = SerialIoctl(3);
inline constexpr DWORD IOCTL_SERIAL_CLR_DTR = SerialIoctl(4);
inline constexpr DWORD IOCTL_SERIAL_SET_RTS = SerialIoctl(5);
inline constexpr DWORD IOCTL_SERIAL_CLR_RTS = SerialIoctl(6);
inline constexpr DWORD IOCTL_SERIAL_SET_XOFF = SerialIoctl(7);
inline constexpr DWORD IOCTL_SERIAL_SET_XON = SerialIoctl(8);
inline constexpr DWORD IOCTL_SERIAL_GET_WAIT_MASK = SerialIoctl(9);     // 0x001B0024
inline constexpr DWORD IOCTL_SERIAL_SET_WAIT_MASK = SerialIoctl(10);    // 0x001B0028
inline constexpr DWORD IOCTL_SERIAL_WAIT_ON_MASK = SerialIoctl(11);     // 0x001B002C
inline constexpr DWORD IOCTL_SERIAL_GET_COMMSTATUS = SerialIoctl(12);   // out: SERIAL_DEV_STATUS
inline constexpr DWORD IOCTL_SERIAL_GET_MODEMSTATUS = SerialIoctl(13);  // out: DWORD
inline constexpr DWORD IOCTL_SERIAL_GET_PROPERTIES = SerialIoctl(14);
inline constexpr DWORD IOCTL_SERIAL_SET_TIMEOUTS = SerialIoctl(15);    // 0x001B003C
inline constexpr DWORD IOCTL_SERIAL_GET_TIMEOUTS = SerialIoctl(16);    // 0x001B0040
inline constexpr DWORD IOCTL_SERIAL_PURGE = SerialIoctl(17);           // in: DWORD flags
inline constexpr DWORD IOCTL_SERIAL_SET_QUEUE_SIZE = SerialIoctl(18);  // in: SERIAL_QUEUE_SIZES
inline constexpr DWORD IOCTL_SERIAL_IMMEDIATE_CHAR = SerialIoctl(19);
inline constexpr DWORD IOCTL_SERIAL_GET_DCB = SerialIoctl(20);
inline constexpr DWORD IOCTL_SERIAL_SET_DCB = SerialIoctl(21);
inline constexpr DWORD IOCTL_SERIAL_ENABLE_IR = SerialIoctl(22);
inline constexpr DWORD IOCTL_SERIAL_DISABLE_IR = SerialIoctl(23);

struct SERIAL_DEV_STATUS {
  DWORD Errors = 0;
  COMSTAT ComStat;
};
struct SERIAL_QUEUE_SIZES {
  DWORD cbInQueue = 0;
  DWORD cbOutQueue = 0;
};

BOOL GetCommState(HANDLE port, LPDCB dcb);
BOOL SetCommState(HANDLE port, LPDCB dcb);
BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);
BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL PurgeComm(HANDLE port, DWORD flags);
BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT stat);
BOOL GetCommMask(HANDLE port, LPDWORD mask);
BOOL SetCommMask(HANDLE port, DWORD mask);
// Waits without time-out until an event of the mask occurs (or the mask is changed, which
// returns with 0 in *events). Closing the port also ends the wait (FALSE).
BOOL WaitCommEvent(HANDLE port, LPDWORD events, LPOVERLAPPED overlapped);
BOOL EscapeCommFunction(HANDLE port, DWORD function);
BOOL GetCommModemStatus(HANDLE port, LPDWORD modemStatus);
BOOL SetCommBreak(HANDLE port);
BOOL ClearCommBreak(HANDLE port);
BOOL TransmitCommChar(HANDLE port, char c);

}  // namespace ce
