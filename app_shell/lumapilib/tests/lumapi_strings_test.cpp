// The string service across guest processes: one server (the first process that loads
// "StringTable.xml"), clients in other processes asking at once, late replies, time-outs in
// device time, the language fall-back and the "&" rule.
#include <string>
#include <thread>
#include <vector>

#include "app_shell/lumapilib/lumapi_process.h"
#include "app_shell/lumapilib/strings/string_service_block.h"
#include "app_shell/lumapilib/strings/xml_resource.h"
#include "app_shell/lumapilib/tests/lumapi_fixture.h"

namespace lumtest {
namespace {

constexpr const char16_t* kTablePath = u"\\ShellDisk\\Shell\\StringTable.xml";

// Twenty numbered strings (English and German), and the edge cases.
std::string Table() {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Strings>\n";
  for (int i = 0; i < 20; ++i) {
    const std::string n = std::to_string(i);
    xml += "<String name=\"S" + n + "\"><ENG>eng " + n + "</ENG><DEU>deu " + n + "</DEU></String>\n";
  }
  xml += "<String name=\"IDS_OK\"><ENG>OK</ENG><DEU>Gut</DEU></String>\n";
  xml += "<String name=\"AMP1\"><ENG>Salt &amp; Pepper</ENG></String>\n";
  xml += "<String name=\"AMP2\"><ENG>A &amp; B &amp; C</ENG></String>\n";
  xml += "<String name=\"EMPTY_DEU\"><ENG>english</ENG><DEU></DEU></String>\n";
  xml += "</Strings>\n";
  return xml;
}

std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class StringServiceTest : public LumApiFixture {
 protected:
  // A guest process of a program at `path` (no table in its folder).
  std::shared_ptr<ce::sim::Process> Program(const std::u16string& name, const std::u16string& path) {
    auto p = device_->NewProcess(name);
    ce::sim::SetProgramPath(*p, path);
    return p;
  }
  void SetShellLanguage(uint32_t language) {
    InShell([&] { SetDword(ce::HKEY_CURRENT_USER, u"ControlPanel\\Language", u"ShellLang", language); });
  }
};

TEST_F(StringServiceTest, ServerInOwnProcessAnswersTwoClientProcessesAskingAtOnce) {
  InShell([&] { WriteDeviceFile(kTablePath, Table()); });
  // The server: the shell program's object loads the table with its first call.
  XmlResource* server = nullptr;
  InShell([&] {
    server = new XmlResource();
    EXPECT_EQ(std::u16string(server->GetString(u"S3", 2)), u"deu 3");
    EXPECT_TRUE(server->IsServing());
  });
  auto a = Program(u"ClientA.exe", u"\\ShellDisk\\Other\\ClientA.exe");
  auto b = Program(u"ClientB.exe", u"\\ShellDisk\\Other\\ClientB.exe");
  auto ask = [](int offset) {
    XmlResource strings;
    std::vector<std::u16string> wrong;
    for (int round = 0; round < 40; ++round) {
      const int i = (round * 7 + offset) % 20;
      const int language = round % 2 == 0 ? 0 : 2;
      const std::u16string name = U16("S" + std::to_string(i));
      const std::u16string expected = U16((language == 0 ? "eng " : "deu ") + std::to_string(i));
      const std::u16string got = strings.GetString(name.c_str(), language);
      if (got != expected) wrong.push_back(name + u" -> " + got);
      EXPECT_FALSE(strings.IsServing());
    }
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong replies";
  };
  // Both clients start together and meet only through the service.
  std::thread ta([&] { a->Run([&] { ask(0); }); });
  std::thread tb([&] { b->Run([&] { ask(5); }); });
  ta.join();
  tb.join();
  // A second object of the server's process is a client of the first one's thread.
  InShell([&] {
    XmlResource second;
    EXPECT_EQ(std::u16string(second.GetString(u"S7", 0)), u"eng 7");
    EXPECT_FALSE(second.IsServing());
    delete server;
    // The server thread outlives the object that started it.
    EXPECT_EQ(std::u16string(second.GetString(u"S8", 2)), u"deu 8");
  });
}

// When the serving process ends, the next program to ask loads the table and serves, instead
// of each look-up waiting out its time-out for a server that is gone.
TEST_F(StringServiceTest, AfterTheServingProcessEndsTheNextProgramServes) {
  InShell([&] { WriteDeviceFile(kTablePath, Table()); });
  auto first = Program(u"First.exe", u"\\ShellDisk\\Shell\\First.exe");
  first->Run([&] {
    XmlResource strings;
    EXPECT_EQ(std::u16string(strings.GetString(u"S1", 0)), u"eng 1");
    EXPECT_TRUE(strings.IsServing());
  });
  first->Terminate(0);
  first->WaitForExit();
  auto next = Program(u"Next.exe", u"\\ShellDisk\\Shell\\Next.exe");
  next->Run([&] {
    const ce::DWORD start = ce::GetTickCount();
    XmlResource strings;
    EXPECT_EQ(std::u16string(strings.GetString(u"S2", 2)), u"deu 2");
    EXPECT_TRUE(strings.IsServing());
    EXPECT_LT(ce::GetTickCount() - start, 100u) << "no time-out waited";
  });
}

TEST_F(StringServiceTest, LanguageFallBackAmpersandsAndNamesThatAreNotQueries) {
  InShell([&] { WriteDeviceFile(kTablePath, Table()); });
  SetShellLanguage(1);  // FRA: no translations in the table
  struct Case {
    const char16_t* name;
    int language;
    const char16_t* expected;
  } cases[] = {
      {u"IDS_OK", -1, u"OK"},  // shell language without its tag: English
      {u"IDS_OK", 2, u"Gut"},
      {u"IDS_OK", 20, u"OK"},  // an index without a tag
      {u"IDS_OK", 30, u"OK"},
      {u"EMPTY_DEU", 2, u"english"},
      {u"AMP1", 0, u"Salt && Pepper"},
      {u"AMP2", 0, u"A && B & C"},
      {u"MISSING", 2, u""},
      {u"x' or '1'='1", 0, u""},
      {u"S1'] | //String[@name='S2", 0, u""},
  };
  auto client = Program(u"Client.exe", u"\\ShellDisk\\Other\\Client.exe");
  InShell([&] { EXPECT_EQ(std::u16string(Lum_Strings().GetString(u"S0", 0)), u"eng 0"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    InShell([&] { EXPECT_EQ(std::u16string(Lum_Strings().GetString(c.name, c.language)), c.expected); });
    client->Run([&] {
      XmlResource strings;
      EXPECT_EQ(std::u16string(strings.GetString(c.name, c.language)), c.expected);
    });
  }
  // A name longer than the block's field is cut, never written past it.
  client->Run([&] {
    XmlResource strings;
    const std::u16string longName(700, u'N');
    EXPECT_EQ(std::u16string(strings.GetString(longName.c_str(), 0)), u"");
  });
}

// No table and so no server anywhere: nobody can answer, so nothing is waited for (a program
// asking for its captions would otherwise stall for seconds).
TEST_F(StringServiceTest, WithoutATableEveryLookUpIsEmptyAtOnce) {
  for (int language : {0, 2, -1}) {
    InShell([&] {
      XmlResource strings;
      const ce::DWORD start = ce::GetTickCount();
      for (int i = 0; i < 50; ++i) EXPECT_EQ(std::u16string(strings.GetString(u"IDS_OK", language)), u"");
      EXPECT_EQ(ce::GetTickCount() - start, 0u) << language;
      EXPECT_FALSE(strings.IsServing());
    });
  }
  // A damaged table is no table either.
  InShell([&] { WriteDeviceFile(kTablePath, "<?xml version=\"1.0\"?>\n<Strings><String name=\"IDS_OK\"><ENG>OK"); });
  auto damaged = Program(u"Damaged.exe", u"\\ShellDisk\\Shell\\Damaged.exe");
  damaged->Run([&] {
    XmlResource strings;
    const ce::DWORD start = ce::GetTickCount();
    EXPECT_EQ(std::u16string(strings.GetString(u"IDS_OK", -1)), u"");
    EXPECT_EQ(ce::GetTickCount() - start, 0u);
    EXPECT_FALSE(strings.IsServing());
  });
  // The table appears later: the next object of a new process becomes the server.
  InShell([&] { WriteDeviceFile(kTablePath, Table()); });
  auto later = Program(u"Later.exe", u"\\ShellDisk\\Shell\\Later.exe");
  later->Run([&] {
    XmlResource strings;
    EXPECT_EQ(std::u16string(strings.GetString(u"IDS_OK", 2)), u"Gut");
    EXPECT_TRUE(strings.IsServing());
  });
}

TEST_F(StringServiceTest, ALateReplyNeverAnswersTheNextRequest) {
  // A stand-in server that is slow once: it answers the first request after 1500 ms, when
  // its client has given up, and every later one at once.
  auto slow = Program(u"Slow.exe", u"\\ShellDisk\\Slow\\Slow.exe");
  slow->StartThread([]() -> ce::DWORD {
    StringServiceBlock& block = Lum_String_Block();
    block.serverRunning = 1;
    ce::HANDLE request = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"EventStringRequest");
    ce::HANDLE ready = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"EventStringReady");
    ce::HANDLE mutex = ce::CreateMutex(nullptr, ce::FALSE, kStringBlockMutexName);
    for (int served = 0;; ++served) {
      ce::WaitForSingleObject(request, ce::INFINITE);
      ce::WaitForSingleObject(mutex, ce::INFINITE);
      ce::ResetEvent(request);
      const std::u16string name(block.request);
      const uint8_t serial = block.requestSerial;
      ce::ReleaseMutex(mutex);
      if (served == 0) ce::Sleep(1500);
      ce::WaitForSingleObject(mutex, ce::INFINITE);
      Lum_Copy_String_Field(block.reply, (u"reply to " + name).c_str());
      block.replySerial = serial;
      ce::SetEvent(ready);
      ce::ReleaseMutex(mutex);
      if (served == 0) ce::Sleep(100);  // the client sees the late reply on its own
    }
  });
  auto client = Program(u"Client.exe", u"\\ShellDisk\\Other\\Client.exe");
  client->Run([&] {
    ce::Sleep(10);  // the stand-in has claimed the service
    XmlResource strings;
    const ce::DWORD start = ce::GetTickCount();
    EXPECT_EQ(std::u16string(strings.GetString(u"FIRST", 0)), u"");
    EXPECT_EQ(ce::GetTickCount() - start, 1000u);
    EXPECT_EQ(std::u16string(strings.GetString(u"SECOND", 0)), u"reply to SECOND");
    EXPECT_EQ(std::u16string(strings.GetString(u"THIRD", 0)), u"reply to THIRD");
  });
}

}  // namespace
}  // namespace lumtest
