#include "app_shell/lumapilib/strings/xml_resource.h"

#include <memory>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/strings/string_service_block.h"
#include "ce/kernel.h"
#include "ce/sim/process_local.h"

namespace {

constexpr char16_t kRequestEventName[] = u"EventStringRequest";
constexpr char16_t kReadyEventName[] = u"EventStringReady";
// Serialises the clients of all processes, and guards the block's fields.
constexpr char16_t kClientMutexName[] = u"StringServiceClients";
constexpr const char16_t* kBlockMutexName = kStringBlockMutexName;
constexpr ce::DWORD kReplyWaitMs = 1000;

// The process's string document. Once it serves, it lives as long as the process.
struct ProcessStrings {
  std::shared_ptr<xmldom::Document> document;
};
ce::sim::ProcessLocal<ProcessStrings> g_strings;

constexpr const char16_t* kLanguageTags[30] = {
    u"ENG",  u"FRA",  u"DEU",  u"ITA",  u"ESP", u"NLD", u"PTG", u"DAN",  u"SVE",  u"NOR",
    u"FIN",  u"ELL",  u"TRK",  u"CSY",  u"PLK", u"HUN", u"RUS", nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, u"JPN", u"CHT", u"CHS", u"THA",  u"MSL",  u"IND",
};

// A named mutex held for one scope. Releasing calls into the layer, which may end the thread
// there (its process is ending): the destructor lets that through.
class NamedLock {
 public:
  explicit NamedLock(const char16_t* name) : mutex_(ce::CreateMutex(nullptr, ce::FALSE, name)) {
    if (mutex_) ce::WaitForSingleObject(mutex_, ce::INFINITE);
  }
  ~NamedLock() noexcept(false) {
    if (!mutex_) return;
    ce::ReleaseMutex(mutex_);
    ce::CloseHandle(mutex_);
  }
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

 private:
  ce::HANDLE mutex_;
};

// The first "&" doubled, so that prefix processing shows it as one.
void DoubleFirstAmpersand(mfc::CString& text) {
  std::u16string s = text.str();
  const size_t at = s.find(u'&');
  if (at == std::u16string::npos) return;
  s.insert(at, 1, u'&');
  text = mfc::CString(std::move(s));
}

}  // namespace

XmlResource::XmlResource()
    : m_requestEvent(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, kRequestEventName)),
      m_readyEvent(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, kReadyEventName)) {}

void XmlResource::Abandon() {
  m_requestEvent = ce::HANDLE{};
  m_readyEvent = ce::HANDLE{};
  m_serverThread = ce::HANDLE{};
}

XmlResource::~XmlResource() noexcept(false) {
  ReleaseResource();
  if (!m_requestEvent) return;  // abandoned
  // A document that never became the server's (its load failed) is dropped, so a later
  // object of this process may try again; the serving document stays with the process.
  ProcessStrings& strings = g_strings.Get();
  if (strings.document && Lum_String_Block().serverRunning.load() == 0) strings.document.reset();
  if (m_serverThread) ce::CloseHandle(m_serverThread);
  if (m_requestEvent) ce::CloseHandle(m_requestEvent);
  if (m_readyEvent) ce::CloseHandle(m_readyEvent);
}

bool XmlResource::InitializeXML() {
  ProcessStrings& strings = g_strings.Get();
  if (strings.document) return false;
  strings.document = std::make_shared<xmldom::Document>();
  strings.document->setAsync(false);
  mfc::CString folder;
  LumCurrentDir(folder, ce::HMODULE{});
  const std::u16string path = folder.str() + u"StringTable.xml";
  return strings.document->load(path);
}

void XmlResource::LangIdToTagName(int language, mfc::CString& tag) {
  if (language < 0 || language > 29 || kLanguageTags[language] == nullptr) return;
  tag = kLanguageTags[language];
}

void XmlResource::ReleaseResource() { m_foundNode = xmldom::Node(); }

mfc::CString XmlResource::Lookup(const char16_t* name, int language) {
  mfc::CString text;
  const std::shared_ptr<xmldom::Document> document = g_strings.Get().document;
  if (!document) return text;
  if (language == -1) language = static_cast<int>(LumGetShellLanguage());
  mfc::CString tag;
  LangIdToTagName(language, tag);
  const xmldom::Node found = document->selectSingleNode(u"//String[@name = $name]", {{u"name", name}});
  if (found && !tag.IsEmpty()) {
    const xmldom::Node child = found.selectSingleNode(tag.str());
    if (child) text = mfc::CString(child.text());
  }
  DoubleFirstAmpersand(text);
  return text;
}

mfc::CString XmlResource::AskServer(const char16_t* name, int language) const {
  mfc::CString text;
  StringServiceBlock& block = Lum_String_Block();
  NamedLock clients(kClientMutexName);
  uint8_t serial = 0;
  {
    NamedLock guard(kBlockMutexName);
    ce::ResetEvent(m_readyEvent);  // a late reply to an earlier request is not ours
    Lum_Copy_String_Field(block.request, name);
    block.language = language;
    serial = static_cast<uint8_t>(block.requestSerial + 1);
    block.requestSerial = serial;
    ce::SetEvent(m_requestEvent);
  }
  const ce::DWORD start = ce::GetTickCount();
  for (;;) {
    const ce::DWORD spent = ce::GetTickCount() - start;
    if (spent >= kReplyWaitMs) break;
    if (ce::WaitForSingleObject(m_readyEvent, kReplyWaitMs - spent) != ce::WAIT_OBJECT_0) break;
    NamedLock guard(kBlockMutexName);
    ce::ResetEvent(m_readyEvent);
    if (block.replySerial == serial) {
      text = std::u16string_view(block.reply);
      break;
    }
  }
  return text;
}

const char16_t* XmlResource::GetString(const char16_t* name, int language) {
  if (name == nullptr) name = u"";
  StringServiceBlock& block = Lum_String_Block();
  if (block.serverRunning.load() == 0 && InitializeXML()) {
    uint8_t expected = 0;
    if (block.serverRunning.compare_exchange_strong(expected, 1)) {
      m_serving = 1;
      m_serverThread = ce::CreateThread(nullptr, 0, &XmlResource::WaitStringRequestThread, this, 0, nullptr);
      ce::SetThreadPriority(m_serverThread, ce::THREAD_PRIORITY_HIGHEST);
    }
  }
  m_result.Empty();
  if (m_serving == 0) {
    // With no server anywhere (no loadable table) nobody could answer: empty text at once.
    if (block.serverRunning.load() != 0) m_result = AskServer(name, language);
  } else {
    m_result = Lookup(name, language);
  }
  ReleaseResource();
  if (language != 0 && m_result.IsEmpty()) return GetString(name, 0);
  return m_result.GetString();
}

ce::DWORD XmlResource::WaitStringRequestThread(ce::LPVOID) {
  // The thread's own handles: the object may go before the process does.
  const ce::HANDLE request = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, kRequestEventName);
  const ce::HANDLE ready = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, kReadyEventName);
  StringServiceBlock& block = Lum_String_Block();
  // The thread ends only with its process: the next program to ask then serves.
  struct ServerEnds {
    StringServiceBlock& block;
    ~ServerEnds() { block.serverRunning.store(0); }
  } serverEnds{block};
  for (;;) {
    if (ce::WaitForSingleObject(request, ce::INFINITE) != ce::WAIT_OBJECT_0) continue;
    char16_t name[kStringFieldUnits];
    int language = 0;
    uint8_t serial = 0;
    {
      NamedLock guard(kBlockMutexName);
      ce::ResetEvent(request);
      Lum_Copy_String_Field(name, block.request);
      language = block.language;
      serial = block.requestSerial;
    }
    mfc::CString text = Lookup(name, language);
    if (language != 0 && text.IsEmpty()) text = Lookup(name, 0);
    NamedLock guard(kBlockMutexName);
    Lum_Copy_String_Field(block.reply, text.GetString());
    block.replySerial = serial;
    ce::SetEvent(ready);
  }
}
