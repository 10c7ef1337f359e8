/*
 * Checks how a DCB is turned into host terminal settings and how a terminal is opened. The
 * conversion is tested first on a bare termios, then through a real pseudo-terminal whose settings
 * are read back, and last come paths that must be refused with a telling error.
 */
#include "platform/src/serial/tty_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace ce::serial {
namespace {

TEST(TtyLine, DcbToTermios) {
  struct Case {
    DWORD baud;
    BYTE bits;
    BYTE parity;
    BYTE stop;
    bool cts;
    bool ok;
    // Flags that must all be on and flags that must all be off; rows with ok false never reach
    // these checks.
    tcflag_t expectSet;
    tcflag_t expectClear;
  };
  const Case cases[] = {
      {38400, 8, NOPARITY, ONESTOPBIT, false, true, CS8, PARENB | CSTOPB | CRTSCTS},
      {115200, 7, EVENPARITY, TWOSTOPBITS, false, true, CS7 | PARENB | CSTOPB, PARODD},
      {9600, 8, ODDPARITY, ONESTOPBIT, true, true, PARENB | PARODD | CRTSCTS, CSTOPB},
      {4800, 8, MARKPARITY, ONESTOPBIT, false, true, PARENB | PARODD | CMSPAR, 0},
      {12345, 8, NOPARITY, ONESTOPBIT, false, false, 0, 0},  // no such host speed
      {9600, 9, NOPARITY, ONESTOPBIT, false, false, 0, 0},
      {9600, 8, 7, ONESTOPBIT, false, false, 0, 0},
      {9600, 8, NOPARITY, 3, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    DCB dcb;
    dcb.BaudRate = c.baud;
    dcb.ByteSize = c.bits;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stop;
    dcb.fOutxCtsFlow = c.cts;
    termios tio{};
    ASSERT_EQ(TtyFillTermios(dcb, tio), c.ok) << c.baud << " " << int(c.bits);
    // A refused DCB leaves nothing to compare, and the speed lookup below is dereferenced, so it
    // needs a supported baud rate.
    if (!c.ok) continue;
    EXPECT_EQ(tio.c_cflag & c.expectSet, c.expectSet) << c.baud;
    EXPECT_EQ(tio.c_cflag & c.expectClear, 0u) << c.baud;
    EXPECT_EQ(tio.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_EQ(cfgetospeed(&tio), *TtySpeedFor(c.baud));
  }
}

TEST(TtyLine, OpensAndConfiguresAPseudoTerminal) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  // The slave side can be opened only after the master has been granted and unlocked.
  ASSERT_EQ(unlockpt(master), 0);
  std::string error;
  int fd = TtyOpen(ptsname(master), error);
  ASSERT_GE(fd, 0) << error;
  DCB dcb;
  dcb.BaudRate = 38400;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  EXPECT_TRUE(TtyApplyDcb(fd, dcb));
  termios tio{};
  ASSERT_EQ(tcgetattr(fd, &tio), 0);
  EXPECT_EQ(cfgetispeed(&tio), static_cast<speed_t>(B38400));
  EXPECT_EQ(TtyModemStatus(fd), 0u);
  close(fd);
  close(master);
}

TEST(TtyLine, RefusesWhatIsNotATerminal) {
  std::string error;
  // /dev/null opens without trouble, so this reaches the terminal check; the missing path below
  // fails earlier, at the open.
  EXPECT_LT(TtyOpen("/dev/null", error), 0);
  EXPECT_NE(error.find("not a terminal"), std::string::npos);
  EXPECT_LT(TtyOpen("/nonexistent/tty", error), 0);
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace ce::serial
