// Messages across guest processes: sends both ways and to oneself while a third process
// broadcasts, nested sends served inside a wait, failures on dead windows, time-outs.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <map>

#include "ce/kernel.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "platform/tests/test_device.h"
#include "platform/tests/windows/window_test_support.h"

namespace ce {
namespace {

// The peers exchange kSeq and kNested, while the broadcaster uses kBroadcast and kPosted; kDone
// comes from both sides. In all five, lParam carries the sender's tag, so a handler can file what
// it gets by sender. Numbers from WM_APP up are left to programs, so the system sends none of them
// itself.
constexpr UINT kSeq = WM_APP + 1;        // wParam: sequence, lParam: sender tag
constexpr UINT kNested = WM_APP + 2;     // sent back while the sender waits
constexpr UINT kBroadcast = WM_APP + 3;  // sent to everyone by the broadcaster
constexpr UINT kPosted = WM_APP + 4;     // posted to everyone by the broadcaster
constexpr UINT kDone = WM_APP + 5;       // lParam: tag of the sender that finished
// Kept a multiple of ten: rounds 0, 10, ... 290 draw a nested send, which is the 300 / 10 = 30 the
// test expects. With 305 rounds there would be 31 nested sends, but 305 / 10 is still 30.
constexpr int kRounds = 300;

// Based on LPARAM, so a tag can be passed as a message's lParam and compared with it without a
// cast.
enum Tag : LPARAM { kA = 1, kB = 2, kC = 3 };

// State of one peer. It lives in the test body, is filled by the guest process that runs PeerMain,
// and is read by the test after that process has exited. The test initialises it by position, so
// the order of the fields matters.
struct Peer {
  Tag tag;
  LPCWSTR title;
  LPCWSTR other_title;
  // Per message kind and sender, the sequence numbers in the order they were handled.
  std::map<std::pair<UINT, LPARAM>, std::vector<WPARAM>> got;
  int nested_answered = 0;
  // Two are expected: one sent by the other peer and one posted by the broadcaster.
  int done_notices = 0;
  bool own_loop_done = false;
  HWND other;

  // Called both when a notice arrives and when the own loop ends, because these can happen in
  // either order. Leaving before all three senders are finished would take this peer's window away
  // from somebody still sending to it.
  void MaybeQuit() {
    if (own_loop_done && done_notices == 2) PostQuitMessage(0);
  }
};

// Creates the window, meets the other peer through two events, runs the sending rounds and then
// stays in a message loop until MaybeQuit ends it. The loop's result becomes the exit code.
DWORD PeerMain(Peer& me) {
  test::Handler handler = [&me](HWND, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
    switch (msg) {
      case kSeq:
        // Recorded before any nested send, so the list keeps the order of arrival. A peer's
        // messages to itself come here too, under its own tag, and skip the nested send.
        me.got[{msg, lp}].push_back(wp);
        // Every tenth message from the other peer is answered by a send back to it while
        // it still waits for this one.
        if (lp != me.tag && wp % 10 == 0) return SendMessage(me.other, kNested, wp, me.tag) + 1;
        return static_cast<LRESULT>(wp);
      case kNested:
        ++me.nested_answered;
        return static_cast<LRESULT>(wp) * 2;
      case kBroadcast:
      // Sent and posted broadcasts share this code but not a list, since the key holds the message
      // number. A sent message may overtake a posted one, so order is checked within each kind and
      // not between them.
      case kPosted:
        me.got[{msg, lp}].push_back(wp);
        return 0;
      case kDone:
        ++me.done_notices;
        me.MaybeQuit();
        return 0;
      default:
        return std::nullopt;
    }
  };
  const HWND self = test::MakeWindow(&handler, me.title, RECT{0, 0, 100, 100});
  // Each side creates both events by name; whoever comes second gets the existing object, so the
  // start order does not matter. They are manual-reset because ready_A, for example, is awaited by
  // peer B and by the broadcaster, and an auto-reset event would release just one of them.
  const HANDLE mine = CreateEvent(nullptr, TRUE, FALSE, me.tag == kA ? u"ready_A" : u"ready_B");
  const HANDLE theirs = CreateEvent(nullptr, TRUE, FALSE, me.tag == kA ? u"ready_B" : u"ready_A");
  // Signal first, then wait: the other way round, both peers would wait for ever. The window
  // already exists here, so the FindWindow that follows the other side's wait can succeed.
  SetEvent(mine);
  WaitForSingleObject(theirs, INFINITE);
  me.other = FindWindow(test::kTestClass, me.other_title);
  EXPECT_TRUE(me.other);
  for (WPARAM i = 0; i < kRounds; ++i) {
    // Both peers run this loop at the same time, so they can be blocked in sends to each other.
    // That resolves because a thread waiting in SendMessage still serves messages sent to its
    // windows.
    const LRESULT r = SendMessage(me.other, kSeq, i, me.tag);
    // For i = 10 the other side sends kNested back, gets 10 * 2 = 20 and returns 21. For i = 11 it
    // returns 11 as it is. The value therefore shows whether the nested answer travelled the whole
    // way.
    EXPECT_EQ(r, i % 10 == 0 ? static_cast<LRESULT>(i) * 2 + 1 : static_cast<LRESULT>(i));
    // A send to a window of the same thread calls its procedure directly. The tag is the peer's
    // own, so even round 10 returns plain 10.
    EXPECT_EQ(SendMessage(self, kSeq, i, me.tag), static_cast<LRESULT>(i));
  }
  // Sent after the last round, so the other peer cannot count this sender as finished too early.
  // If that peer is still sending, it counts the notice inside its wait and quits later.
  SendMessage(me.other, kDone, 0, me.tag);
  me.own_loop_done = true;
  me.MaybeQuit();
  // Posted messages are not served inside a send's wait, so kPosted and the broadcaster's kDone
  // are handled here.
  return static_cast<DWORD>(test::RunLoop());
}

// The numbers 0 to n - 1 in order; a lost, repeated or swapped message makes a recorded list
// differ from it.
std::vector<WPARAM> Sequence(int n) {
  std::vector<WPARAM> v;
  for (int i = 0; i < n; ++i) v.push_back(static_cast<WPARAM>(i));
  return v;
}

TEST(WindowMessages, TwoProcessesSendingToEachOtherWhileAThirdBroadcastsFinishInOrder) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  Peer a{kA, u"PeerA", u"PeerB", {}, 0, 0, false, {}};
  Peer b{kB, u"PeerB", u"PeerA", {}, 0, 0, false, {}};
  auto pa = device.StartProcess(u"peer_a", [&] { return PeerMain(a); });
  auto pb = device.StartProcess(u"peer_b", [&] { return PeerMain(b); });
  auto pc = device.StartProcess(u"broadcaster", [] {
    const HANDLE ready[] = {CreateEvent(nullptr, TRUE, FALSE, u"ready_A"),
                            CreateEvent(nullptr, TRUE, FALSE, u"ready_B")};
    // A broadcast reaches the windows that exist at that moment. Starting before both peers have
    // theirs would leave a gap at the front of a sequence.
    for (HANDLE h : ready) WaitForSingleObject(h, INFINITE);
    for (WPARAM i = 0; i < kRounds; ++i) {
      SendMessage(HWND_BROADCAST, kBroadcast, i, kC);
      PostMessage(HWND_BROADCAST, kPosted, i, kC);
    }
    // Posted last: handled after every earlier post of this process.
    PostMessage(HWND_BROADCAST, kDone, 0, kC);
    return DWORD{0};
  });
  // The guest processes fill a and b without a lock, so all of them must have ended before the
  // checks below read the lists.
  EXPECT_EQ(pc->WaitForExit(), 0u);
  EXPECT_EQ(pa->WaitForExit(), 0u);
  EXPECT_EQ(pb->WaitForExit(), 0u);

  for (Peer* p : {&a, &b}) {
    SCOPED_TRACE(p->tag);
    const Tag other = p->tag == kA ? kB : kA;
    EXPECT_EQ((p->got[{kSeq, p->tag}]), Sequence(kRounds));
    EXPECT_EQ((p->got[{kSeq, other}]), Sequence(kRounds));
    EXPECT_EQ((p->got[{kBroadcast, kC}]), Sequence(kRounds));
    EXPECT_EQ((p->got[{kPosted, kC}]), Sequence(kRounds));
    EXPECT_EQ(p->nested_answered, kRounds / 10);
  }
}

TEST(WindowMessages, DeadAndUnknownWindowsFailCleanly) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  device.NewProcess(u"app")->Run([] {
    test::Recorder got;
    test::Handler h = [&](HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
      got.Add(hwnd, msg, wp, lp);
      return std::nullopt;
    };
    const HWND parent = test::MakeWindow(&h, u"parent", RECT{0, 0, 50, 50});
    const HWND child = test::MakeWindow(&h, nullptr, RECT{0, 0, 10, 10}, WS_CHILD | WS_VISIBLE, parent);
    // Drops what creating the windows recorded, leaving just the messages of the destruction.
    got.Clear();
    EXPECT_TRUE(DestroyWindow(parent));
    // WM_DESTROY parent first, WM_NCDESTROY child first, WM_NCDESTROY last of all.
    std::vector<std::pair<HWND, UINT>> order;
    for (const auto& r : got.All()) {
      if (r.msg == WM_DESTROY || r.msg == WM_NCDESTROY) order.emplace_back(r.hwnd, r.msg);
    }
    const std::vector<std::pair<HWND, UINT>> expected{
        {parent, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    // Looks at the unfiltered record, so a message of any other kind arriving after the final
    // WM_NCDESTROY would be noticed.
    EXPECT_EQ(got.All().back().msg, WM_NCDESTROY);

    const HWND never{0x7FFFFFF0u};
    for (HWND gone : {parent, child, never}) {
      EXPECT_FALSE(IsWindow(gone));
      // Zero is also a valid reply to a send, so the last error is what proves the failure.
      // Clearing it keeps an error from an earlier call from passing the check.
      SetLastError(0);
      EXPECT_EQ(SendMessage(gone, WM_USER, 0, 0), 0);
      EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
      SetLastError(0);
      EXPECT_FALSE(PostMessage(gone, WM_USER, 0, 0));
      EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
      EXPECT_FALSE(DestroyWindow(gone));
      EXPECT_FALSE(SetTimer(gone, 1, 100, nullptr));
      RECT r{};
      EXPECT_FALSE(GetWindowRect(gone, &r));
    }
  });
}

// The receiver ignores its queue for 5000 ms. A first send gives up after 1000 ms and must leave
// no trace; a second one has a long enough limit to be answered once the receiver wakes.
TEST(WindowMessages, TimeOutWithdrawsASendNotTakenAndCopyDataIsCopied) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  std::atomic<int> handled{0};
  std::vector<BYTE> copied;
  auto busy = device.StartProcess(u"busy", [&] {
    test::Handler h = [&](HWND, UINT msg, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
      if (msg == WM_USER) ++handled;
      if (msg == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        const auto* p = static_cast<const BYTE*>(cds->lpData);
        // The sender's data may be read only while the message is being handled, so the bytes are
        // copied out here for the check at the end.
        copied.assign(p, p + cds->cbData);
        return static_cast<LRESULT>(cds->dwData);
      }
      if (msg == WM_DESTROY) PostQuitMessage(0);
      return std::nullopt;
    };
    test::MakeWindow(&h, u"Busy", RECT{0, 0, 10, 10});
    // The sleep starts once the client has found the window, so the client's first time-out falls
    // inside it.
    WaitForSingleObject(CreateEvent(nullptr, TRUE, FALSE, u"client_there"), INFINITE);
    Sleep(5000);  // not looking at its queue
    return static_cast<DWORD>(test::RunLoop());
  });
  device.NewProcess(u"client")->Run([&] {
    // Polled, because the busy process may not have made its window yet.
    HWND target;
    while (!(target = FindWindow(nullptr, u"busy"))) Sleep(10);  // titles ignore case
    SetEvent(CreateEvent(nullptr, TRUE, FALSE, u"client_there"));
    DWORD_PTR result = 99;
    SetLastError(0);
    const DWORD start = GetTickCount();
    EXPECT_FALSE(SendMessageTimeout(target, WM_USER, 0, 0, SMTO_NORMAL, 1000, &result));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(GetTickCount() - start, 1000u);
    {
      BYTE data[] = {1, 2, 3, 4};
      COPYDATASTRUCT cds{77, sizeof data, data};
      // About 4000 ms of the sleep remain at this point, so a limit of 10000 ms outlasts it. The
      // handler returns dwData, which is how 77 gets into result.
      EXPECT_TRUE(
          SendMessageTimeout(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 10000, &result));
      EXPECT_EQ(result, 77u);
    }
    EXPECT_GE(GetTickCount(), 5000u);
    SendMessage(target, WM_CLOSE, 0, 0);
  });
  busy->WaitForExit();
  EXPECT_EQ(handled.load(), 0);  // the timed-out send was never handled
  EXPECT_EQ(copied, (std::vector<BYTE>{1, 2, 3, 4}));
}

// Callback for both enumerations below; lParam is the address of the vector to fill. Returning
// TRUE keeps the enumeration going. Titles over 31 characters would be cut to the buffer.
BOOL CollectTitle(HWND hwnd, LPARAM lParam) {
  WCHAR text[32];
  GetWindowText(hwnd, text, 32);
  reinterpret_cast<std::vector<std::u16string>*>(lParam)->push_back(text);
  return TRUE;
}

TEST(WindowMessages, TextDataAndRelationsAcrossProcesses) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  // Written by the app before it sets app_ready and read by the other process after waiting for
  // that event, which puts the two accesses in order.
  HWND main;
  auto app = device.StartProcess(u"app", [&] {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    // Room for two values, at offsets 0 and sizeof(LONG_PTR); 2 * sizeof(LONG_PTR) is the first
    // offset outside.
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.lpszClassName = u"Startdeck";
    EXPECT_NE(RegisterClass(&wc), 0);
    EXPECT_EQ(RegisterClass(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    // Registered as Startdeck: class names match without regard to case.
    main = CreateWindow(u"startdeck", u"Launcher", WS_POPUP | WS_VISIBLE, 0, 0, 480, 272, nullptr, nullptr, nullptr,
                        nullptr);
    // For a child window the menu argument carries its control number, read back below through
    // GetDlgItem and GetDlgCtrlID.
    const HWND ok =
        CreateWindow(u"Startdeck", u"OK", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, main, HMENU{1u}, nullptr, nullptr);
    CreateWindow(u"Startdeck", u"Cancel", WS_CHILD | WS_VISIBLE, 60, 0, 50, 20, main, HMENU{2u}, nullptr, nullptr);
    EXPECT_FALSE(CreateWindow(u"Startdeck", nullptr, WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_TLW_WITH_WSCHILD);
    EXPECT_FALSE(CreateWindow(u"Nothing", nullptr, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    EXPECT_EQ(GetDlgItem(main, 1), ok);
    EXPECT_EQ(GetDlgCtrlID(ok), 1);
    EXPECT_EQ(GetParent(ok), main);
    EXPECT_TRUE(IsChild(main, ok));
    SetWindowLong(main, sizeof(LONG_PTR), 1234);
    // The user data has a place of its own beside the extra bytes; reading both values back shows
    // that neither store touched the other.
    SetWindowLong(main, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&main));
    EXPECT_EQ(GetWindowLong(main, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&main));
    EXPECT_EQ(GetWindowLong(main, sizeof(LONG_PTR)), 1234);
    SetLastError(0);
    EXPECT_EQ(GetWindowLong(main, 2 * sizeof(LONG_PTR)), 0);  // past the extra bytes
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetEvent(CreateEvent(nullptr, TRUE, FALSE, u"app_ready"));
    return static_cast<DWORD>(test::RunLoop());
  });
  device.NewProcess(u"other")->Run([&] {
    WaitForSingleObject(CreateEvent(nullptr, TRUE, FALSE, u"app_ready"), INFINITE);
    EXPECT_EQ(FindWindow(u"STARTDECK", nullptr), main);
    EXPECT_EQ(FindWindow(nullptr, u"OK"), HWND{});  // children are not searched
    EXPECT_TRUE(SetWindowText(main, u"Launcher 2"));
    WCHAR text[8];
    EXPECT_EQ(GetWindowText(main, text, 8), 7);  // cut to the buffer, terminated
    EXPECT_EQ(std::u16string(text), u"Launche");
    EXPECT_EQ(GetWindowTextLength(main), 10);
    // Sent to the window's own procedure: the text comes back through a buffer of the send.
    WCHAR sent[5] = {u'x', u'x', u'x', u'x', u'x'};
    // A size of 4 leaves room for three characters and the terminator in sent[3]. The x in sent[4]
    // must survive, which shows that nothing was written past the stated size.
    EXPECT_EQ(SendMessage(main, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(sent)), 3);
    EXPECT_EQ(std::u16string(sent), u"Lau");
    EXPECT_EQ(sent[4], u'x');
    WCHAR cls[16];
    GetClassName(main, cls, 16);
    EXPECT_EQ(std::u16string(cls), u"Startdeck");
    std::vector<std::u16string> children;
    // Cancel was created after OK and is expected above it.
    EnumChildWindows(main, CollectTitle, reinterpret_cast<LPARAM>(&children));
    EXPECT_EQ(children, (std::vector<std::u16string>{u"Cancel", u"OK"}));  // top first
    std::vector<std::u16string> top;
    EnumWindows(CollectTitle, reinterpret_cast<LPARAM>(&top));
    EXPECT_EQ(top, (std::vector<std::u16string>{u"Launcher 2"}));
    EXPECT_FALSE(EnableWindow(main, FALSE));  // it was enabled
    EXPECT_FALSE(IsWindowEnabled(main));
    // The result tells whether the window was disabled before the call, hence TRUE here and FALSE
    // two calls earlier.
    EXPECT_TRUE(EnableWindow(main, TRUE));
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(main, &pid), 0u);
    EXPECT_EQ(pid, app->Id());
    EXPECT_FALSE(DestroyWindow(main));  // only its own thread destroys it
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Another thread may not destroy the window but may ask it to close; the destruction then
    // happens on the app's own thread.
    PostMessage(main, WM_CLOSE, 0, 0);
  });
  // WM_CLOSE destroyed it; nothing quits the loop, so end the process.
  sim::DeviceInput input(device);
  // The close was posted without waiting, so let it be handled before listing the windows.
  input.WaitIdle();
  EXPECT_TRUE(sim::ListWindows(device).empty());
  app->Terminate(0);
  app->WaitForExit();
}

TEST(WindowMessages, RegisteredMessagesAreOnePerNameForTheDevice) {
  test::TempDir dir;
  sim::Device device(test::Options(dir));
  UINT first = 0;
  device.NewProcess(u"one")->Run([&] {
    first = RegisterWindowMessage(u"KinoletCommand");
    // Registered messages are numbered from 0xC000 up, above the WM_APP range, so they cannot meet
    // a program's private numbers.
    EXPECT_GE(first, 0xC000u);
    EXPECT_NE(RegisterWindowMessage(u"Other"), first);
    EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
  });
  // Names ignore case, and the number must be the one the first process got; otherwise programs
  // could not use a shared name to talk to each other.
  device.NewProcess(u"two")->Run([&] { EXPECT_EQ(RegisterWindowMessage(u"kinoletcommand"), first); });
}

}  // namespace
}  // namespace ce
